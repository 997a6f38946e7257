// The owner of a loopback connection's client side, against Wine's
// GetExtendedTcpTable and process tokens: a connection made here belongs to
// this process and its user, also from a dual-stack socket and when asked
// from another thread; ends that are not connected belong to nobody. And
// who listens on a port: this program, or a copy of it under another name,
// which is another program.
//
//   tst_tcp_peer_owner [--listen <port>]   (the second form is the copy's)

#include "tcp_peer_owner.h"
#include "win32_check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vesk::win32;

namespace {

constexpr uint32_t loopback = 0x7F000001;

uint16_t localPort(SOCKET s)
{
    sockaddr_in address{};
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

SOCKET Listener(uint16_t port)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopback);
    address.sin_port = htons(port);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, 4) != 0) {
        if (listener != INVALID_SOCKET)
            closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

// The copy's part: listens on the port, says so on standard output, and
// ends when its standard input does.
int ListenUntilInputEnds(uint16_t port)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = Listener(port);
    std::puts(listener == INVALID_SOCKET ? "busy" : "listening");
    std::fflush(stdout);
    char byte;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1) { }
    closesocket(listener);
    WSACleanup();
    return 0;
}

// This program copied under another name, started with --listen: another
// program of this user on `port`.
struct OtherProgram {
    PROCESS_INFORMATION process{};
    HANDLE input = nullptr;
    std::wstring copy;
    bool listening = false;

    explicit OtherProgram(uint16_t port)
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        copy = std::wstring(folder) + L"vesk_other_program_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
        if (!CopyFileW(self, copy.c_str(), FALSE))
            return;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inputRead = nullptr;
        HANDLE outputRead = nullptr;
        HANDLE outputWrite = nullptr;
        if (!CreatePipe(&inputRead, &input, &inherit, 0) || !CreatePipe(&outputRead, &outputWrite, &inherit, 0))
            return;
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead;
        startup.hStdOutput = outputWrite;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + copy + L"\" --listen " + std::to_wstring(port);
        const bool started = CreateProcessW(
            copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        CloseHandle(inputRead);
        CloseHandle(outputWrite);
        if (started) {
            char line[32] = {};
            DWORD got = 0;
            ReadFile(outputRead, line, sizeof line - 1, &got, nullptr);
            listening = std::strncmp(line, "listening", 9) == 0;
        }
        CloseHandle(outputRead);
    }
    ~OtherProgram()
    {
        if (input)
            CloseHandle(input);
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        if (!copy.empty())
            DeleteFileW(copy.c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--listen") == 0)
        return ListenUntilInputEnds(static_cast<uint16_t>(std::atoi(argv[2])));

    WSADATA wsa;
    check::that(WSAStartup(MAKEWORD(2, 2), &wsa) == 0, "WSAStartup");

    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopback);
    address.sin_port = 0;
    check::that(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0, "bind");
    check::that(listen(listener, 4) == 0, "listen");
    const uint16_t serverPort = localPort(listener);
    address.sin_port = htons(serverPort);

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    check::that(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0, "connect");
    SOCKET accepted = accept(listener, nullptr, nullptr);
    check::that(accepted != INVALID_SOCKET, "accept");
    const uint16_t clientPort = localPort(client);

    const auto pid = TcpConnectionOwnerPid(loopback, clientPort, loopback, serverPort);
    check::that(pid.has_value(), "the client's connection is in the table");
    check::that(ProcessHasCurrentUser(GetCurrentProcessId()), "this process has the current user");
    if (RunningUnderWine() && pid && *pid == 0) {
        // Wine 8 can list a connection without its owner while the socket
        // has done nothing yet in its own process: an unknown owner must be
        // refused.
        check::note("Wine reports no owning process yet; checking that an unknown owner is refused");
        check::that(!TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort), "an unknown owner is refused");
    } else {
        check::that(pid && *pid == GetCurrentProcessId(), "it belongs to this process",
            pid ? std::to_string(*pid) + " vs " + std::to_string(GetCurrentProcessId()) : std::string("none"));
        check::that(TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort), "the client is the current user");
    }

    // The application asks from a thread of Qt's pool, not the window's.
    bool fromThread = false;
    std::thread asking([&] { fromThread = TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort); });
    asking.join();
    check::that(fromThread == TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort),
        "another thread gets the same answer");

    // A dual-stack client: an IPv6 socket on ::ffff:127.0.0.1, listed in the
    // IPv6 table.
    SOCKET dual = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    DWORD v6Only = 0;
    setsockopt(dual, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&v6Only), sizeof v6Only);
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(serverPort);
    const unsigned char mappedLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    std::memcpy(&mapped.sin6_addr, mappedLoopback, sizeof mappedLoopback);
    check::that(connect(dual, reinterpret_cast<sockaddr *>(&mapped), sizeof mapped) == 0, "dual-stack connect");
    SOCKET dualAccepted = accept(listener, nullptr, nullptr);
    sockaddr_in6 dualLocal{};
    int dualSize = sizeof dualLocal;
    getsockname(dual, reinterpret_cast<sockaddr *>(&dualLocal), &dualSize);
    const uint16_t dualPort = ntohs(dualLocal.sin6_port);
    const auto dualPid = TcpConnectionOwnerPid(loopback, dualPort, loopback, serverPort);
    check::that(dualPid.has_value(), "the dual-stack client's connection is in a table");
    if (dualPid && *dualPid == 0)
        check::note("Wine reports no owning process yet for the dual-stack client");
    else
        check::that(dualPid && *dualPid == GetCurrentProcessId(), "the dual-stack client belongs to this process");
    closesocket(dual);
    closesocket(dualAccepted);

    // Who listens: this program on its own port.
    bool readable = false;
    const std::vector<unsigned long> ours = TcpListenerOwnerPids(serverPort, readable);
    check::that(readable, "the listener tables can be read");
    check::that(ours.size() == 1, "one listener on the port", std::to_string(ours.size()));
    if (ours.size() == 1 && ours[0] == 0) {
        check::note("Wine reports no owning process for the listener: it counts as another program");
        check::that(!ProcessIsThisProgram(ours[0]), "an unknown listener is not this program");
    } else {
        check::that(ours.size() == 1 && ours[0] == GetCurrentProcessId(), "the listener is this process");
    }
    check::that(ProcessIsThisProgram(GetCurrentProcessId()), "this process is this program");
    check::that(!ProcessIsThisProgram(0xFFFFFFF0u), "a process that does not exist is not this program");

    // A free port, then a copy of this program under another name on it.
    SOCKET probe = Listener(0);
    const uint16_t freePort = localPort(probe);
    closesocket(probe);
    check::that(TcpListenerOwnerPids(freePort, readable).empty(), "nobody listens on a free port");
    {
        OtherProgram other(freePort);
        check::that(other.listening, "the other program listens");
        const std::vector<unsigned long> theirs = TcpListenerOwnerPids(freePort, readable);
        check::that(theirs.size() == 1, "one listener on the other program's port", std::to_string(theirs.size()));
        for (const unsigned long pid : theirs)
            check::that(!ProcessIsThisProgram(pid), "the other program is not this program", std::to_string(pid));
        if (theirs.size() == 1 && theirs[0] != 0)
            check::that(theirs[0] == other.process.dwProcessId, "the listener is the other program's process");
    }

    // Ends that do not form this connection.
    check::that(!TcpConnectionOwnerPid(loopback, static_cast<uint16_t>(clientPort + 1), loopback, serverPort),
        "another client port is nobody's");
    check::that(!TcpConnectionOwnerPid(loopback, clientPort, loopback, static_cast<uint16_t>(serverPort + 1)),
        "another server port is nobody's");
    check::that(
        !TcpConnectionOwnerPid(loopback + 1, clientPort, loopback, serverPort), "another client address is nobody's");
    check::that(!ProcessHasCurrentUser(0xFFFFFFF0u), "a process that does not exist has no user");

    // Once the client has gone, its side is no longer an established
    // connection.
    closesocket(client);
    closesocket(accepted);
    check::that(!TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort), "a closed client is nobody");

    closesocket(listener);
    WSACleanup();
    return check::finish();
}
