// Who is at the other end of a loopback connection: the reading of Linux's
// TCP table, and a real connection of our own, seen through the system's own
// table (/proc/net/tcp on Linux, GetExtendedTcpTable on Windows).

#include "unity/peer_ownership.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_WIN
#include "unity/windows/tcp_peer_owner.h"

#include <windows.h>
#else
#include <unistd.h>
#endif

#include <memory>

// Test data columns carry their values by meta type, and this supplies one for the optional uid.
// An empty optional in a row means that no owner may be reported.
Q_DECLARE_METATYPE(std::optional<uint>)

namespace {

// 127.0.0.1:40000 connected to 127.0.0.1:9067, as the kernel prints them on a
// little-endian machine.
constexpr quint32 loopback = 0x7F000001;
constexpr quint16 peerPort = 40000; // 9C40
constexpr quint16 serverPort = 9067; // 236B

const QByteArray heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                           "timeout inode\n";
// State 0A marks a listening socket. It has the server's port but no remote end, so it must not
// match.
const QByteArray listening = "   0: 0100007F:236B 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
                             "0 31337 1 0000000000000000 100 0 0 10 0\n";
// The server's side of the connection: its own uid, which must not count.
const QByteArray accepted = "   1: 0100007F:236B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        "
                            "0 31338 1 0000000000000000 20 4 30 10 -1\n";

// Builds the row of the client's own socket: local is the client's end and remote the server's,
// the mirror image of the accepted row. The uid is pasted in as text so that malformed numbers can
// be tried too.
QByteArray clientRow(const QByteArray &local, const QByteArray &remote, const QByteArray &state, const QByteArray &uid)
{
    return "   2: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  " + uid
        + "        0 31339 1 0000000000000000 20 4 30 10 -1\n";
}

} // namespace

class TstPeerOwnership : public QObject {
    Q_OBJECT

private slots:
    void ownerInTcpTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<std::optional<uint>>("owner");

        const QByteArray client = clientRow("0100007F:9C40", "0100007F:236B", "01", "1000");
        const QByteArray head = heading + listening + accepted;
        QTest::newRow("the client's row") << head + client << std::optional<uint>(1000);
        // The same rows in another order: the match may not depend on where the client's row
        // stands.
        QTest::newRow("client row first") << heading + client + listening + accepted << std::optional<uint>(1000);
        QTest::newRow("no line feed at the end") << head + client.chopped(1) << std::optional<uint>(1000);
        QTest::newRow("a superuser client") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "0")
                                            << std::optional<uint>(0);
        // This is 2^32 - 2, which does not fit a signed 32-bit integer. The value above it is the
        // kernel's "no uid" marker.
        QTest::newRow("highest uid") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "4294967294")
                                     << std::optional<uint>(4294967294u);
        QTest::newRow("lower-case hex") << head + clientRow("0100007f:9c40", "0100007f:236b", "01", "1000")
                                        << std::optional<uint>(1000);
        QTest::newRow("only the server's side") << head << std::optional<uint>();
        QTest::newRow("empty table") << QByteArray() << std::optional<uint>();
        QTest::newRow("heading only") << heading << std::optional<uint>();
        // State 06 is TIME_WAIT: the addresses and ports still fit, but only 01, an established
        // connection, counts.
        QTest::newRow("client no longer established")
            << head + clientRow("0100007F:9C40", "0100007F:236B", "06", "1000") << std::optional<uint>();
        QTest::newRow("another client port") << head + clientRow("0100007F:9C41", "0100007F:236B", "01", "1000")
                                             << std::optional<uint>();
        QTest::newRow("another server port") << head + clientRow("0100007F:9C40", "0100007F:236C", "01", "1000")
                                             << std::optional<uint>();
        QTest::newRow("another client address") << head + clientRow("0200007F:9C40", "0100007F:236B", "01", "1000")
                                                << std::optional<uint>();
        QTest::newRow("addresses in the wrong byte order")
            << head + clientRow("7F000001:9C40", "7F000001:236B", "01", "1000") << std::optional<uint>();
        // Uids 1000 and 1001 both claim the connection. An ambiguous table gives no owner instead
        // of the first match.
        QTest::newRow("two rows fit") << head + client + clientRow("0100007F:9C40", "0100007F:236B", "01", "1001")
                                      << std::optional<uint>();
        // A parser that stopped at the first non-digit would read this as uid 10.
        QTest::newRow("uid not a number") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "10x0")
                                          << std::optional<uint>();
        // This is 2^32. Cut down to 32 bits it would become 0 and pass for the superuser.
        QTest::newRow("uid too large") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "4294967296")
                                       << std::optional<uint>();
        // Seven digits instead of eight. Read as a number it equals 0100007F, so only a check of
        // the field's width turns it away.
        QTest::newRow("short address") << head + clientRow("100007F:9C40", "0100007F:236B", "01", "1000")
                                       << std::optional<uint>();
        QTest::newRow("truncated row") << head + QByteArray("   2: 0100007F:9C40 0100007F:236B 01 00000000:00000000\n")
                                       << std::optional<uint>();
    }

    void ownerInTcpTable()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the table rows are written as a little-endian kernel prints them");
        QFETCH(QByteArray, table);
        QFETCH(std::optional<uint>, owner);
        // The client's end comes first, then the server's, so the row looked for has 9C40 as its
        // local port and 236B as its remote one.
        QCOMPARE(PeerOwnership::ownerInTcpTable(table, loopback, peerPort, loopback, serverPort), owner);
    }

    // A real connection of this process: its client side is ours, and once
    // the client has gone nobody is vouched for.
    void realConnection()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

#ifdef Q_OS_WIN
        // Windows names the owning process; its user is then compared.
        QCOMPARE(vesk::win32::TcpConnectionOwnerPid(loopback, accepted->peerPort(), loopback, accepted->localPort()),
            std::optional<unsigned long>(GetCurrentProcessId()));
#else
        QFile file(QStringLiteral("/proc/net/tcp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray table = file.readAll();
        QCOMPARE(PeerOwnership::ownerInTcpTable(
                     table, loopback, accepted->peerPort(), loopback, accepted->localPort()),
            std::optional<uint>(::getuid()));
#endif
        QVERIFY(PeerOwnership::isOwnUser(*accepted));

        // A reset takes the client's row out of the table at once.
        client.abort();
        QTRY_VERIFY(!PeerOwnership::isOwnUser(*accepted));
    }
};

QTEST_GUILESS_MAIN(TstPeerOwnership)
#include "tst_peer_ownership.moc"
