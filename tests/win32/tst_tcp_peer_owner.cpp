// The owner of a loopback connection's client side, against Wine's
// GetExtendedTcpTable and process tokens: a connection made here belongs to
// this process and its user; ends that are not connected belong to nobody.

#include "tcp_peer_owner.h"
#include "win32_check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

using namespace vesk::win32;

namespace {

constexpr uint32_t loopback = 0x7F000001;

uint16_t localPort(SOCKET s)
{
    sockaddr_in address {};
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

int main()
{
    WSADATA wsa;
    check::that(WSAStartup(MAKEWORD(2, 2), &wsa) == 0, "WSAStartup");

    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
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
        check::that(
            TcpPeerIsCurrentUser(loopback, clientPort, loopback, serverPort), "the client is the current user");
    }

    // Ends that do not form this connection.
    check::that(!TcpConnectionOwnerPid(loopback, static_cast<uint16_t>(clientPort + 1), loopback, serverPort),
        "another client port is nobody's");
    check::that(!TcpConnectionOwnerPid(loopback, clientPort, loopback, static_cast<uint16_t>(serverPort + 1)),
        "another server port is nobody's");
    check::that(!TcpConnectionOwnerPid(loopback + 1, clientPort, loopback, serverPort),
        "another client address is nobody's");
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
