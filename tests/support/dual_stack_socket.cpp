#include "dual_stack_socket.h"

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

qintptr dualStackSocket(quint16 port)
{
#ifdef Q_OS_WIN
    const SOCKET fd = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
        return -1;
    // Windows makes IPv6 sockets IPv6-only unless told otherwise.
    DWORD v6Only = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&v6Only), sizeof v6Only);
#else
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
#endif
    sockaddr_in6 server{};
    server.sin6_family = AF_INET6;
    server.sin6_port = htons(port);
    const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    std::memcpy(&server.sin6_addr, mapped, sizeof mapped);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
#ifdef Q_OS_WIN
        ::closesocket(fd);
#else
        ::close(fd);
#endif
        return -1;
    }
#ifdef Q_OS_WIN
    // Under Wine a socket that has done nothing in its own process yet has
    // no owner in the tables; a zero-length send is something.
    ::send(fd, "", 0, 0);
#endif
    return qintptr(fd);
}

bool runningUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
