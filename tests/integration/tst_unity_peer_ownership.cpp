// Who is at the other end of a loopback connection: the reading of Linux's
// TCP tables, and real connections, seen through the system (sock_diag on
// Linux, GetExtendedTcpTable on Windows): our own, a dual-stack one of our
// own, and one of another user. And who holds a listening port.

#include "peer_ownership.h"

#include "dual_stack_socket.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_WIN
#include "windows/tcp_peer_owner.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(std::optional<uint>)
Q_DECLARE_METATYPE(PeerOwnership::Holder)

namespace {

// 127.0.0.1:40000 connected to 127.0.0.1:9067, as the kernel prints them on a
// little-endian machine.
constexpr quint32 loopback = 0x7F000001;
constexpr quint16 peerPort = 40000; // 9C40
constexpr quint16 serverPort = 9067; // 236B

const QByteArray heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                           "timeout inode\n";
const QByteArray listening = "   0: 0100007F:236B 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
                             "0 31337 1 0000000000000000 100 0 0 10 0\n";
// The server's side of the connection: its own uid, which must not count.
const QByteArray accepted = "   1: 0100007F:236B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        "
                            "0 31338 1 0000000000000000 20 4 30 10 -1\n";

QByteArray clientRow(const QByteArray &local, const QByteArray &remote, const QByteArray &state, const QByteArray &uid)
{
    return "   2: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  " + uid
        + "        0 31339 1 0000000000000000 20 4 30 10 -1\n";
}

// The same connection as a dual-stack client's row in /proc/net/tcp6.
QByteArray mappedRow(const QByteArray &uid)
{
    return "   3: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:236B 01 "
           "00000000:00000000 00:00000000 00000000  "
        + uid + "        0 31340 1 0000000000000000 20 4 30 10 -1\n";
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
        QTest::newRow("client row first") << heading + client + listening + accepted << std::optional<uint>(1000);
        QTest::newRow("no line feed at the end") << head + client.chopped(1) << std::optional<uint>(1000);
        QTest::newRow("a superuser client")
            << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "0") << std::optional<uint>(0);
        QTest::newRow("highest uid") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "4294967294")
                                     << std::optional<uint>(4294967294u);
        QTest::newRow("lower-case hex") << head + clientRow("0100007f:9c40", "0100007f:236b", "01", "1000")
                                        << std::optional<uint>(1000);
        QTest::newRow("only the server's side") << head << std::optional<uint>();
        QTest::newRow("empty table") << QByteArray() << std::optional<uint>();
        QTest::newRow("heading only") << heading << std::optional<uint>();
        QTest::newRow("client no longer established")
            << head + clientRow("0100007F:9C40", "0100007F:236B", "06", "1000") << std::optional<uint>();
        QTest::newRow("another client port")
            << head + clientRow("0100007F:9C41", "0100007F:236B", "01", "1000") << std::optional<uint>();
        QTest::newRow("another server port")
            << head + clientRow("0100007F:9C40", "0100007F:236C", "01", "1000") << std::optional<uint>();
        QTest::newRow("another client address")
            << head + clientRow("0200007F:9C40", "0100007F:236B", "01", "1000") << std::optional<uint>();
        QTest::newRow("addresses in the wrong byte order")
            << head + clientRow("7F000001:9C40", "7F000001:236B", "01", "1000") << std::optional<uint>();
        QTest::newRow("two rows fit") << head + client + clientRow("0100007F:9C40", "0100007F:236B", "01", "1001")
                                      << std::optional<uint>();
        QTest::newRow("uid not a number")
            << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "10x0") << std::optional<uint>();
        QTest::newRow("uid too large") << head + clientRow("0100007F:9C40", "0100007F:236B", "01", "4294967296")
                                       << std::optional<uint>();
        QTest::newRow("short address") << head + clientRow("100007F:9C40", "0100007F:236B", "01", "1000")
                                       << std::optional<uint>();
        QTest::newRow("truncated row") << head + QByteArray("   2: 0100007F:9C40 0100007F:236B 01 00000000:00000000\n")
                                       << std::optional<uint>();
        QTest::newRow("a dual-stack client's row") << heading + mappedRow("1000") << std::optional<uint>(1000);
        QByteArray notMapped = mappedRow("1000");
        notMapped.replace("FFFF00000100007F:9C40", "FFFE00000100007F:9C40");
        QTest::newRow("an IPv6 row that is not v4-mapped") << heading + notMapped << std::optional<uint>();
        QTest::newRow("the same client in both forms") << head + client + mappedRow("1000") << std::optional<uint>();
    }

    void ownerInTcpTable()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the table rows are written as a little-endian kernel prints them");
        QFETCH(QByteArray, table);
        QFETCH(std::optional<uint>, owner);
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
        QCOMPARE(PeerOwnership::ownerInTcpTable(table, loopback, accepted->peerPort(), loopback, accepted->localPort()),
            std::optional<uint>(::getuid()));
#endif
        QVERIFY(PeerOwnership::isOwnUser(*accepted));

        // A reset takes the client's row out of the table at once.
        client.abort();
        QTRY_VERIFY(!PeerOwnership::isOwnUser(*accepted));
    }

    // An IPv6 client socket of our own on the v4-mapped address, seen by an
    // IPv4 server as 127.0.0.1: ours all the same.
    void dualStackConnection()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        const qintptr fd = dualStackSocket(server.serverPort());
        QVERIFY2(fd >= 0, "no dual-stack socket could connect");
        QTcpSocket client;
        QVERIFY(client.setSocketDescriptor(fd));
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QCOMPARE(accepted->peerAddress().toIPv4Address(), loopback);

#ifdef Q_OS_WIN
        const auto pid
            = vesk::win32::TcpConnectionOwnerPid(loopback, accepted->peerPort(), loopback, accepted->localPort());
        QVERIFY2(pid, "the dual-stack client's row was not found");
        if (runningUnderWine() && *pid == 0)
            QSKIP("Wine 8 lists the dual-stack client's connection without its owning process");
#endif
        QVERIFY(PeerOwnership::isOwnUser(*accepted));
        client.abort();
        QTRY_VERIFY(!PeerOwnership::isOwnUser(*accepted));
    }

    // A client of the unprivileged user 65534: not ours.
    void otherUsersConnection()
    {
#ifdef Q_OS_WIN
        QSKIP("a client of another Windows user needs that user's password, and Wine has a single user");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a client as another user");
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = server.serverPort();
        int hold[2];
        QVERIFY(::pipe(hold) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only async-signal-safe calls from here on.
            ::close(hold[1]);
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    char byte;
                    // Holds the connection until the test lets go.
                    [[maybe_unused]] const ssize_t got = ::read(hold[0], &byte, 1);
                }
            }
            ::_exit(0);
        }
        ::close(hold[0]);
        const bool accepted = QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000);
        std::unique_ptr<QTcpSocket> socket(accepted ? server.nextPendingConnection() : nullptr);
        const bool own = socket && PeerOwnership::isOwnUser(*socket);
        ::close(hold[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(accepted, "the other user's client did not connect");
        QVERIFY(!own);
#endif
    }

    // Who holds a listening port: nobody, this very program, or another
    // program (of this user, or on Linux of another user).
    void portHolder_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<PeerOwnership::Holder>("expected");
        QTest::newRow("nobody") << QString() << PeerOwnership::Holder::Nobody;
        QTest::newRow("this program") << QStringLiteral("self") << PeerOwnership::Holder::ThisProgram;
        QTest::newRow("another program of this user") << QStringLiteral("program") << PeerOwnership::Holder::Other;
        QTest::newRow("a program of another user") << QStringLiteral("other user") << PeerOwnership::Holder::Other;
    }
    void portHolder()
    {
        QFETCH(QString, holder);
        QFETCH(PeerOwnership::Holder, expected);
#ifdef Q_OS_WIN
        if (holder == u"other user")
            QSKIP("a program of another Windows user needs that user's password, and Wine has a single user");
#else
        if (holder == u"other user" && ::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
#endif
        // A free port, found by binding it once.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.serverPort();
        }
        QTcpServer ours;
        QProcess other;
        const auto stopOther = qScopeGuard([&other] {
            if (other.state() == QProcess::NotRunning)
                return;
            other.closeWriteChannel();
            if (!other.waitForFinished(10000))
                other.kill();
            other.waitForFinished(10000);
        });
        if (holder == u"self") {
            QVERIFY(ours.listen(QHostAddress(QHostAddress::LocalHost), port));
        } else if (!holder.isEmpty()) {
            const QString program = QStringLiteral(VESK_PORT_HOLDER);
            if (holder == u"other user")
                other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                        program, QString::number(port)});
            else
                other.start(program, {QString::number(port)});
            QVERIFY(other.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 10000);
            QCOMPARE(other.readLine().trimmed(), QByteArray("listening"));
        }
#ifdef Q_OS_WIN
        bool readable = false;
        const std::vector<unsigned long> pids = vesk::win32::TcpListenerOwnerPids(port, readable);
        if (holder == u"self" && runningUnderWine() && pids == std::vector<unsigned long>{0})
            QSKIP("Wine 8 lists a listening socket without its owning process");
#endif
        QCOMPARE(PeerOwnership::portHolder(port), expected);
    }
};

QTEST_GUILESS_MAIN(TstPeerOwnership)
#include "tst_unity_peer_ownership.moc"
