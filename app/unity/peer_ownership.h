#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

class QTcpSocket;

// Who is at the other end of a loopback connection. Any local program can
// connect to a loopback port, and the hand-off gives away the creator's API
// key, so only programs of the same operating-system user are answered.
class PeerOwnership {
public:
    // True only when the process at the other end of `socket` (accepted by a
    // server on 127.0.0.1) runs as this process's user; false whenever that
    // cannot be established.
    static bool isOwnUser(const QTcpSocket &socket);

    // In the text of Linux's TCP table (/proc/net/tcp), the uid of the
    // established socket whose own end is peerAddress:peerPort and whose
    // other end is serverAddress:serverPort: the client's side of a
    // connection the server accepted. IPv4 addresses in host byte order.
    // Nothing when no row, or more than one, fits.
    static std::optional<uint> ownerInTcpTable(
        QByteArrayView table, quint32 peerAddress, quint16 peerPort, quint32 serverAddress, quint16 serverPort);
};
