#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

class QTcpSocket;

// Who is at the other end of a loopback connection, and who holds a loopback
// port. Any local program can connect to a loopback port, and the hand-off
// gives away the creator's API key, so only programs of the same
// operating-system user are answered; and a port held by someone else's
// program would take the SDK's connection, and the key with it.
//
// The lookups block for as long as the system takes to answer, and are safe
// on any thread: callers keep them off the window's thread.
class PeerOwnership {
public:
    // An accepted connection's two ends, as values (IPv4 addresses in host
    // byte order). `valid` is false for a socket that is not IPv4 at both
    // ends, which nobody is vouched for.
    struct Connection {
        quint32 peerAddress = 0;
        quint16 peerPort = 0;
        quint32 serverAddress = 0;
        quint16 serverPort = 0;
        bool valid = false;

        static Connection of(const QTcpSocket &socket);
    };

    // True only when the process at the client end of `connection` (accepted
    // by a server on 127.0.0.1) runs as this process's user; false whenever
    // that cannot be established. A client with an IPv6 socket connected
    // through the v4-mapped address counts as well.
    static bool isOwnUser(const Connection &connection);
    static bool isOwnUser(const QTcpSocket &socket) { return isOwnUser(Connection::of(socket)); }

    enum class Holder {
        Nobody, // no socket listens on the port
        ThisProgram, // only processes of this user running this very program
        Other, // anything else, or a holder that cannot be named
    };
    // Who listens on TCP port `port`, on any local address.
    static Holder portHolder(quint16 port);

    // In the text of Linux's TCP tables (/proc/net/tcp, or /proc/net/tcp6
    // for its v4-mapped rows), the uid of the established socket whose own
    // end is peerAddress:peerPort and whose other end is
    // serverAddress:serverPort: the client's side of a connection the server
    // accepted. IPv4 addresses in host byte order. Nothing when no row, or
    // more than one, fits. Where the kernel cannot be asked about the one
    // socket, the tables are read instead.
    static std::optional<uint> ownerInTcpTable(
        QByteArrayView table, quint32 peerAddress, quint16 peerPort, quint32 serverAddress, quint16 serverPort);
};
