#pragma once

// Who owns the client end of a loopback TCP connection. Plain Win32, no Qt,
// so that it can be built and tested on its own.

#ifdef _WIN32

#include <cstdint>
#include <optional>

namespace vesk::win32 {

// The process that owns the established connection whose own end is
// peerAddress:peerPort and whose other end is serverAddress:serverPort
// (IPv4 addresses and ports in host byte order). Nothing when no row, or
// more than one, fits, or the table cannot be read.
std::optional<unsigned long> TcpConnectionOwnerPid(
    uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort);

// True only when the process runs as the same user as this one; false
// whenever that cannot be established.
bool ProcessHasCurrentUser(unsigned long pid);

// Both of the above: the client of a connection accepted on
// serverAddress:serverPort runs as this process's user.
bool TcpPeerIsCurrentUser(uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort);

} // namespace vesk::win32

#endif // _WIN32
