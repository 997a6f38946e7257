#pragma once

// Who owns the client end of a loopback TCP connection. Plain Win32, no Qt,
// so that it can be built and tested on its own.

#ifdef _WIN32

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::win32 {

// The process that owns the established connection whose own end is
// peerAddress:peerPort and whose other end is serverAddress:serverPort
// (IPv4 addresses and ports in host byte order), in the IPv4 table or as
// the v4-mapped row of a dual-stack socket in the IPv6 table. Nothing when
// no row, or more than one, fits, or the tables cannot be read. Windows has
// no query for one connection: this reads both tables whole, so callers
// keep it off the window's thread.
std::optional<unsigned long> TcpConnectionOwnerPid(
    uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort);

// True only when the process runs as the same user as this one; false
// whenever that cannot be established.
bool ProcessHasCurrentUser(unsigned long pid);

// The processes that listen on TCP port `port` (host byte order), IPv4 and
// IPv6, on any address; `readable` is false when a table cannot be read.
std::vector<unsigned long> TcpListenerOwnerPids(uint16_t port, bool &readable);

// True only when the process runs as this process's user and from the same
// program file; false whenever that cannot be established.
bool ProcessIsThisProgram(unsigned long pid);

// Both of the above: the client of a connection accepted on
// serverAddress:serverPort runs as this process's user.
bool TcpPeerIsCurrentUser(uint32_t peerAddress, uint16_t peerPort, uint32_t serverAddress, uint16_t serverPort);

} // namespace vesk::win32

#endif // _WIN32
