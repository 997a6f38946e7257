/*
 * Finds the process behind the client end of a loopback connection and tells whether it runs as
 * the current user. TcpConnectionOwnerPid searches the system's IPv4 table for the client's row,
 * ProcessHasCurrentUser compares the user SIDs of the two process tokens, and TcpPeerIsCurrentUser
 * chains them. A failed query or open gives nullopt or false, so the answer is yes only when both
 * steps succeed.
 */
#include "tcp_peer_owner.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

namespace vesk::win32 {

namespace {

// Owns one handle and closes it at the end of the scope. Copying is deleted because two owners
// would close the same handle twice. Null means that there is nothing to close.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr)
        : value(handle)
    {
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (value)
            CloseHandle(value);
    }
    HANDLE value;
};

// The user of a process's primary token, as bytes of a TOKEN_USER.
bool TokenUserOf(HANDLE process, std::vector<unsigned char> &buffer)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return false;
    Handle token(rawToken);
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed.
    GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return false;
    buffer.assign(size, 0);
    return GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size) != 0;
}

// The table's ports sit in network order in the low word.
uint16_t RowPort(DWORD port)
{
    // Port 9067 is 0x236B and is stored as 0x6B23; ntohs swaps the bytes back.
    return ntohs(static_cast<u_short>(port & 0xFFFF));
}

} // namespace

std::optional<unsigned long> TcpConnectionOwnerPid(
    uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort)
{
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the size query and the read.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        // The first pass offers room for one row. A call that finds the buffer too small writes
        // the needed size, which the next pass allocates; after four passes the search gives up.
        buffer.resize(size ? size : sizeof(MIB_TCPTABLE_OWNER_PID));
        size = static_cast<DWORD>(buffer.size());
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (result != NO_ERROR)
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    const DWORD peerWord = htonl(peerAddress);
    const DWORD serverWord = htonl(serverAddress);
    std::optional<unsigned long> owner;
    int matches = 0;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        if (row.dwState != MIB_TCP_STATE_ESTAB || row.dwLocalAddr != peerWord || RowPort(row.dwLocalPort) != peerPort
            || row.dwRemoteAddr != serverWord || RowPort(row.dwRemotePort) != serverPort)
            continue;
        owner = row.dwOwningPid;
        ++matches;
    }
    return matches == 1 ? owner : std::nullopt;
}

bool ProcessHasCurrentUser(unsigned long pid)
{
    std::vector<unsigned char> ours;
    if (!TokenUserOf(GetCurrentProcess(), ours))
        return false;
    // Null when the process has already exited or may not be opened, which counts as another user.
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.value)
        return false;
    std::vector<unsigned char> theirs;
    if (!TokenUserOf(process.value, theirs))
        return false;
    // The SID pointers lead into these same buffers, so both vectors must live until EqualSid
    // returns.
    const auto *ourUser = reinterpret_cast<const TOKEN_USER *>(ours.data());
    const auto *theirUser = reinterpret_cast<const TOKEN_USER *>(theirs.data());
    return EqualSid(ourUser->User.Sid, theirUser->User.Sid) != 0;
}

bool TcpPeerIsCurrentUser(uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort)
{
    const std::optional<unsigned long> pid = TcpConnectionOwnerPid(peerAddress, peerPort, serverAddress, serverPort);
    return pid && ProcessHasCurrentUser(*pid);
}

} // namespace vesk::win32

#endif // _WIN32
