#include "tcp_peer_owner.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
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

// One of the TCP tables, whole. It may grow between the size query and the
// read; a table still growing after a few rounds is not read.
bool ReadTable(std::vector<unsigned char> &buffer, ULONG family, TCP_TABLE_CLASS kind)
{
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size ? size : sizeof(MIB_TCP6TABLE_OWNER_PID));
        size = static_cast<DWORD>(buffer.size());
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, kind, 0);
    }
    return result == NO_ERROR;
}

// ::ffff:a.b.c.d, for an IPv4 address in host order.
void Mapped(uint32_t address, unsigned char (&bytes)[16])
{
    std::memset(bytes, 0, sizeof bytes);
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    bytes[12] = static_cast<unsigned char>(address >> 24);
    bytes[13] = static_cast<unsigned char>(address >> 16);
    bytes[14] = static_cast<unsigned char>(address >> 8);
    bytes[15] = static_cast<unsigned char>(address);
}

// The full path of a process's program file.
bool ImagePath(HANDLE process, std::wstring &path)
{
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return false;
    buffer.resize(size);
    path = std::move(buffer);
    return true;
}

} // namespace

std::optional<unsigned long> TcpConnectionOwnerPid(
    uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort)
{
    std::optional<unsigned long> owner;
    int matches = 0;

    std::vector<unsigned char> buffer;
    if (!ReadTable(buffer, AF_INET, TCP_TABLE_OWNER_PID_ALL))
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    const DWORD peerWord = htonl(peerAddress);
    const DWORD serverWord = htonl(serverAddress);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        if (row.dwState != MIB_TCP_STATE_ESTAB || row.dwLocalAddr != peerWord || RowPort(row.dwLocalPort) != peerPort
            || row.dwRemoteAddr != serverWord || RowPort(row.dwRemotePort) != serverPort)
            continue;
        owner = row.dwOwningPid;
        ++matches;
    }

    // A dual-stack client is an IPv6 socket on ::ffff:a.b.c.d.
    if (!ReadTable(buffer, AF_INET6, TCP_TABLE_OWNER_PID_ALL))
        return std::nullopt;
    const auto *table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
    unsigned char peerMapped[16];
    unsigned char serverMapped[16];
    Mapped(peerAddress, peerMapped);
    Mapped(serverAddress, serverMapped);
    for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID &row = table6->table[i];
        if (row.dwState != MIB_TCP_STATE_ESTAB || std::memcmp(row.ucLocalAddr, peerMapped, 16) != 0
            || RowPort(row.dwLocalPort) != peerPort || std::memcmp(row.ucRemoteAddr, serverMapped, 16) != 0
            || RowPort(row.dwRemotePort) != serverPort)
            continue;
        owner = row.dwOwningPid;
        ++matches;
    }
    return matches == 1 ? owner : std::nullopt;
}

std::vector<unsigned long> TcpListenerOwnerPids(uint16_t port, bool &readable)
{
    std::vector<unsigned long> owners;
    readable = false;
    std::vector<unsigned char> buffer;
    if (!ReadTable(buffer, AF_INET, TCP_TABLE_OWNER_PID_LISTENER))
        return owners;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwState == MIB_TCP_STATE_LISTEN && RowPort(table->table[i].dwLocalPort) == port)
            owners.push_back(table->table[i].dwOwningPid);
    }
    if (!ReadTable(buffer, AF_INET6, TCP_TABLE_OWNER_PID_LISTENER))
        return owners;
    const auto *table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
        if (table6->table[i].dwState == MIB_TCP_STATE_LISTEN && RowPort(table6->table[i].dwLocalPort) == port)
            owners.push_back(table6->table[i].dwOwningPid);
    }
    readable = true;
    return owners;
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

bool ProcessIsThisProgram(unsigned long pid)
{
    if (!ProcessHasCurrentUser(pid))
        return false;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.value)
        return false;
    std::wstring theirs;
    std::wstring ours;
    if (!ImagePath(process.value, theirs) || !ImagePath(GetCurrentProcess(), ours))
        return false;
    // File names on Windows do not tell letter case apart.
    return CompareStringOrdinal(
               theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(), static_cast<int>(ours.size()), TRUE)
        == CSTR_EQUAL;
}

bool TcpPeerIsCurrentUser(uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort)
{
    const std::optional<unsigned long> pid = TcpConnectionOwnerPid(peerAddress, peerPort, serverAddress, serverPort);
    return pid && ProcessHasCurrentUser(*pid);
}

} // namespace vesk::win32

#endif // _WIN32
