// The SDK hand-off server on 127.0.0.1:9067, over real loopback sockets. Runs
// alone: the port is fixed.
//
// The messages hold a test API key; failures describe them without it.

#include "await_result.h"
#include "debug_log.h"
#include "dual_stack_socket.h"
#include "error_surface.h"
#include "fake_unity_editors.h"
#include "memory_secure_store.h"
#include "recording_process_runner.h"
#include "sandbox_test.h"
#include "settings.h"
#include "unity_controller.h"
#include "unity_model.h"
#include "user.h"
#include "wiring.h"

#ifdef Q_OS_WIN
#include "windows/tcp_peer_owner.h"
#endif

#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <functional>
#include <memory>

// QTest keeps the selected column of message_data() as a meta-type and QFETCH reads it back the
// same way. The macro specialises a Qt template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// The ä is one character but two bytes in UTF-8, so the key is 18 characters and 19 bytes on the
// wire. A message in another encoding, or one cut by its character count, does not match.
const QString apiKey = QStringLiteral("vk_test_Märta_7f3a");

User::Json account(const QString &key)
{
    User::Json record = User::Json::object();
    record["account"] = User::Json::object();
    record["username"] = "demo-creator";
    record["email"] = "creator@vovaredu.example";
    record["account-type"] = 0;
    record["created"] = "2024-01-01";
    record["gumroad"] = "";
    record["shopify"] = "";
    // toStdString() gives UTF-8, the encoding the expected messages get from toUtf8().
    record["api-key"] = key.toStdString();
    return record;
}

// A client that has connected before the server takes the connection, as
// the SDK's does. Under Wine the owner of a socket that has done nothing in
// its own process yet shows as nobody (the socket lives in the wineserver
// until then), and such a client would be refused.
bool connectClient(QTcpSocket &client)
{
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), UnityController::handOffPort);
    return client.waitForConnected(10000);
}

// What a client receives before the server closes; `closed` says it did.
struct Received {
    QByteArray bytes;
    // Stays false when the wait in fetch() runs out, which tells an empty answer that ended from
    // one that never came.
    bool closed = false;
};

// What a client connected by `connect` receives before the server closes;
// `connected` looks at the client once it is connected.
Received fetch(const std::function<bool(QTcpSocket &)> &connect = connectClient,
    const std::function<void(const QTcpSocket &)> &connected = {})
{
    Received received;
    QTcpSocket client;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received.bytes += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, [&] {
        received.bytes += client.readAll();
        received.closed = true;
    });
    if (!connect(client))
        return received;
    if (connected)
        connected(client);
    // The callers check `closed`.
    [[maybe_unused]] const bool closed = QTest::qWaitFor([&] { return received.closed; }, 10000);
    return received;
}

// Compares without printing the key: sizes, and the part after the key.
QByteArray describe(const QByteArray &bytes)
{
    const qsizetype lineFeed = bytes.indexOf('\n');
    return QByteArray::number(bytes.size()) + " bytes, after the first line feed: "
        + (lineFeed < 0 ? QByteArray("(no line feed)") : QByteArray('"' + bytes.sliced(lineFeed + 1) + '"'));
}

#define COMPARE_MESSAGE(actual, expected)                                                                              \
    QVERIFY2((actual) == (expected), ("got " + describe(actual) + "; expected " + describe(expected)).constData())

const QString portHeldText = QStringLiteral(
    "Unity cannot receive the API key while another program holds port 9067. Close that program and sign in again.");

// The family of the socket's own end, as the system has it.
bool isIpv6Socket(const QTcpSocket &client)
{
    sockaddr_storage local{};
#ifdef Q_OS_WIN
    int size = sizeof local;
    if (::getsockname(SOCKET(client.socketDescriptor()), reinterpret_cast<sockaddr *>(&local), &size) != 0)
        return false;
#else
    socklen_t size = sizeof local;
    if (::getsockname(int(client.socketDescriptor()), reinterpret_cast<sockaddr *>(&local), &size) != 0)
        return false;
#endif
    return local.ss_family == AF_INET6;
}

// What our program receives as the SDK would in a dual-stack build: an IPv6
// socket on the v4-mapped address. `ownerUnknown`: Wine lists the client
// without its owning process.
Received fetchDualStack(bool *wasIpv6, bool *ownerUnknown)
{
    const auto connectDualStack = [](QTcpSocket &client) {
        const qintptr fd = dualStackSocket(UnityController::handOffPort);
        return fd >= 0 && client.setSocketDescriptor(fd);
    };
    return fetch(connectDualStack, [&](const QTcpSocket &client) {
        *wasIpv6 = isIpv6Socket(client);
#ifdef Q_OS_WIN
        const auto pid = vesk::win32::TcpConnectionOwnerPid(
            0x7F000001, client.localPort(), 0x7F000001, UnityController::handOffPort);
        *ownerUnknown = runningUnderWine() && pid && *pid == 0;
#else
        *ownerUnknown = false;
#endif
    });
}

// Another program holding a port: tests/support/port_holder, run as this
// user or, through setpriv, as the unprivileged user 65534.
class PortHolder {
public:
    bool start(bool asOtherUser)
    {
        const QString holder = QStringLiteral(VESK_PORT_HOLDER);
        const QString port = QString::number(UnityController::handOffPort);
        if (asOtherUser)
            m_process.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    holder, port});
        else
            m_process.start(holder, {port});
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        return m_process.readLine().trimmed() == "listening";
    }
    ~PortHolder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// Collects the debug log's lines while it lives.
class LogLines {
public:
    LogLines()
    {
        setDebugLogObserver([this](const QString &line) { lines.append(line); });
    }
    ~LogLines() { setDebugLogObserver({}); }
    bool contains(QStringView text) const
    {
        for (const QString &line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QStringList lines;
};

} // namespace

class TstUnityHandOff : public SandboxTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startSandbox();
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        // The application's own wiring: a sign-in asks for the server.
        connectCreatorToUnity();
        connectCreatorToUnity();
    }

    void init()
    {
        UnityModel::resetForTest();
        User::instance()->resetForTest();
        User::instance()->fromJson(account(apiKey));
        ErrorSurface::instance()->clear();
    }

    void cleanupTestCase()
    {
        // Takes out the recorder that launchedEditorReceivesMessage() installs and leaves in
        // place.
        ProcessRunner::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // First in order, before our server holds the port: another program
    // listens on it when the creator signs in. The creator is told, and no
    // key leaves this process; a client reaches the other program only.
    void portHeldByAnotherProgram_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("another program of this user") << false;
        QTest::newRow("a program of another user") << true;
    }
    void portHeldByAnotherProgram()
    {
        QFETCH(bool, otherUser);
#ifdef Q_OS_WIN
        if (otherUser)
            QSKIP("a program of another Windows user needs that user's password, and Wine has a single user");
#else
        if (otherUser && ::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
#endif
        QVERIFY(!UnityController::serverListening());
        PortHolder holder;
        QVERIFY2(holder.start(otherUser), "the port holder did not come up on 127.0.0.1:9067");

        emit User::instance()->handOffServerWanted();
        QVERIFY(!UnityController::serverListening());
        QTRY_COMPARE_WITH_TIMEOUT(ErrorSurface::instance()->message(), portHeldText, 10000);

        const Received received = fetch();
        QVERIFY(received.closed);
        QCOMPARE(received.bytes, QByteArray("not-the-key"));
        QVERIFY(!received.bytes.contains(apiKey.toUtf8()));
        QVERIFY(!UnityModel::isConnected());
        QVERIFY(!UnityController::serverListening());
    }

    // The port is held by another instance of ours when the creator signs
    // in: nothing is said, since that instance answers the SDK. The next
    // sign-in binds the port once it is free.
    void portHeldElsewhereThenFreed()
    {
        QVERIFY(!UnityController::serverListening());
        auto other = std::make_unique<QTcpServer>();
        QVERIFY2(other->listen(QHostAddress(QHostAddress::LocalHost), UnityController::handOffPort),
            "port 9067 is held by another program on this machine");

        {
            LogLines log;
            emit User::instance()->handOffServerWanted();
            QVERIFY(!UnityController::serverListening());
#ifdef Q_OS_WIN
            // Wine 8 lists a listening socket without its owning process: an
            // instance of ours cannot be told from another program there.
            if (runningUnderWine())
                QTRY_VERIFY_WITH_TIMEOUT(!ErrorSurface::instance()->message().isEmpty(), 10000);
            else
#endif
                QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"held by another instance of this application"), 10000);
        }
#ifdef Q_OS_WIN
        if (!runningUnderWine())
#endif
            QCOMPARE(ErrorSurface::instance()->message(), QString());

        other.reset();
        emit User::instance()->handOffServerWanted();
        QVERIFY(UnityController::serverListening());
    }

    void message_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<qint64>>("selected");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray key = apiKey.toUtf8();
        QTest::newRow("before any selection") << apiKey << std::optional<qint64>() << key + "\nnull";
        QTest::newRow("a listing chosen") << apiKey << std::optional<qint64>(101) << key + "\n101";
        // Zero is an id like any other: an empty optional gives null, an optional holding 0 gives
        // 0.
        QTest::newRow("id zero") << apiKey << std::optional<qint64>(0) << key + "\n0";
        // This is 2^53 + 1, the first whole number a double cannot hold. An id that passed through
        // a double would end in 992.
        QTest::newRow("large id") << apiKey << std::optional<qint64>(9007199254740993LL) << key + "\n9007199254740993";
        // The line feed is sent even when the key is empty, so the whole message is two bytes.
        QTest::newRow("no account loaded yet") << QString() << std::optional<qint64>(7) << QByteArray("\n7");
    }

    // The whole message, byte for byte, then the server closes; the SDK's
    // arrival is told to the watchers.
    void message()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<qint64>, selected);
        QFETCH(QByteArray, expected);
        // init() has loaded an account already; the row without a key takes it out again.
        if (key.isEmpty())
            User::instance()->resetForTest();
        UnityModel::setSelectedAvatarId(selected);
        UnityModel::instance()->setOpen();
        // Watching starts after the selection and setOpen(), so the one change counted below is
        // the connection's own.
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);

        const Received received = fetch();

        QVERIFY(received.closed);
        COMPARE_MESSAGE(received.bytes, expected);
        COMPARE_MESSAGE(UnityController::handOffMessage(), expected);
        QVERIFY(UnityModel::isConnected());
        // The SDK's arrival sets the connected flag and leaves the launch open.
        QVERIFY(UnityModel::isOpen());
        QCOMPARE(changed.size(), 1);
    }

    // Every connection gets the full message; the flag is simply set again.
    void twoConnectionsInARow()
    {
        // setOpen() is not called here: a client is answered without an open launch too.
        UnityModel::setSelectedAvatarId(103);
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);
        const QByteArray expected = apiKey.toUtf8() + "\n103";

        const Received first = fetch();
        const Received second = fetch();
        QVERIFY(first.closed);
        QVERIFY(second.closed);

        COMPARE_MESSAGE(first.bytes, expected);
        COMPARE_MESSAGE(second.bytes, expected);
        QVERIFY(UnityModel::isConnected());
        // The second connection emits changed again although the flag was already set.
        QCOMPARE(changed.size(), 2);
    }

    // A later sign-in, or a direct second start, leaves the running server
    // as it is.
    void secondStartDoesNotDisturb()
    {
        QVERIFY(UnityController::serverListening());
        UnityModel::setSelectedAvatarId(104);
        const QByteArray expected = apiKey.toUtf8() + "\n104";

        // A client already connected while the second start happens.
        QByteArray early;
        bool earlyClosed = false;
        QTcpSocket client;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { early += client.readAll(); });
        QObject::connect(&client, &QTcpSocket::disconnected, [&] {
            early += client.readAll();
            earlyClosed = true;
        });
        QVERIFY(connectClient(client));
        UnityController::startServer();
        emit User::instance()->handOffServerWanted();
        QTRY_VERIFY_WITH_TIMEOUT(earlyClosed, 10000);
        COMPARE_MESSAGE(early, expected);

        QVERIFY(UnityController::serverListening());
        const Received later = fetch();
        QVERIFY(later.closed);
        COMPARE_MESSAGE(later.bytes, expected);
    }

    // A program of another operating-system user gets nothing at all.
    void otherUserRefused()
    {
#ifdef Q_OS_WIN
        // A process of another user is started with that user's password
        // (CreateProcessWithLogonW), and Wine has a single user.
        QSKIP("a client of another Windows user needs that user's password, and Wine has a single user");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a client as another user");
        UnityModel::setSelectedAvatarId(5);
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);
        int report[2];
        QVERIFY(::pipe(report) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only async-signal-safe calls from here on.
            ::close(report[0]);
            long result = -100;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in server{};
                server.sin_family = AF_INET;
                server.sin_port = htons(UnityController::handOffPort);
                server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                result = -200;
                if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0) {
                    long total = 0;
                    char buffer[256];
                    ssize_t got;
                    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                        total += got;
                    result = total;
                }
            }
            [[maybe_unused]] const ssize_t written = ::write(report[1], &result, sizeof result);
            ::_exit(0);
        }
        ::close(report[1]);
        // Reaped once: the check runs again after the wait.
        bool reaped = false;
        auto reap = [&reaped, child] {
            int status = 0;
            if (!reaped)
                reaped = ::waitpid(child, &status, WNOHANG) == child;
            return reaped;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reap(), 10000);
        long received = -1;
        QCOMPARE(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
        ::close(report[0]);
        QVERIFY2(received != -100, "could not become another user");
        QVERIFY2(received != -200, "could not connect");
        QCOMPARE(received, 0L);
        QVERIFY(!UnityModel::isConnected());
        QCOMPARE(changed.size(), 0);

        // Our own programs are still answered afterwards.
        const Received ours = fetch();
        QVERIFY(ours.closed);
        COMPARE_MESSAGE(ours.bytes, apiKey.toUtf8() + "\n5");
#endif
    }

    // An SDK whose socket is IPv6 reaches the IPv4 server through the
    // v4-mapped address; it is ours and gets its key.
    void dualStackClient()
    {
        UnityModel::setSelectedAvatarId(106);
        bool wasIpv6 = false;
        bool ownerUnknown = false;
        const Received received = fetchDualStack(&wasIpv6, &ownerUnknown);
        QVERIFY2(wasIpv6, "the client's socket is not an IPv6 one");
        if (ownerUnknown)
            QSKIP("Wine 8 lists the dual-stack client's connection without its owning process, so it is refused");
        QVERIFY(received.closed);
        COMPARE_MESSAGE(received.bytes, apiKey.toUtf8() + "\n106");
        QVERIFY(UnityModel::isConnected());
    }

    // Another user holds hundreds of connections to the port and keeps
    // connecting in a loop: our SDK is still answered, and the flood learns
    // nothing.
    void otherUserFloodWhileOursAnswered()
    {
#ifdef Q_OS_WIN
        QSKIP("a client of another Windows user needs that user's password, and Wine has a single user");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a client as another user");
        constexpr int held = 300;
        UnityModel::setSelectedAvatarId(8);
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);
        int report[2];
        int ready[2];
        int control[2];
        QVERIFY(::pipe(report) == 0 && ::pipe(ready) == 0 && ::pipe(control) == 0);
        QVERIFY(::fcntl(ready[0], F_SETFL, O_NONBLOCK) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only async-signal-safe calls from here on.
            ::close(report[0]);
            ::close(ready[0]);
            ::close(control[1]);
            long result = -100;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                sockaddr_in server{};
                server.sin_family = AF_INET;
                server.sin_port = htons(UnityController::handOffPort);
                server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                int fds[held];
                int count = 0;
                for (int i = 0; i < held; ++i) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0)
                        fds[count++] = fd;
                    else if (fd >= 0)
                        ::close(fd);
                }
                result = -200;
                if (count == held) {
                    [[maybe_unused]] const ssize_t signalled = ::write(ready[1], "r", 1);
                    long total = 0;
                    char buffer[256];
                    ssize_t got;
                    // Connects, reads to the end, again, until told to stop.
                    for (int round = 0; round < 100000; ++round) {
                        pollfd stop{control[0], POLLIN, 0};
                        if (::poll(&stop, 1, 0) > 0)
                            break;
                        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                        if (fd < 0)
                            break;
                        if (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0) {
                            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                                total += got;
                        }
                        ::close(fd);
                    }
                    for (int i = 0; i < count; ++i) {
                        ::fcntl(fds[i], F_SETFL, O_NONBLOCK);
                        while ((got = ::read(fds[i], buffer, sizeof buffer)) > 0)
                            total += got;
                        ::close(fds[i]);
                    }
                    result = total;
                }
            }
            [[maybe_unused]] const ssize_t written = ::write(report[1], &result, sizeof result);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(ready[1]);
        ::close(control[0]);
        bool reaped = false;
        auto reap = [&reaped, child] {
            int status = 0;
            if (!reaped)
                reaped = ::waitpid(child, &status, WNOHANG) == child;
            return reaped;
        };
        // However the test ends, the flood stops and the child is gone.
        const auto stopFlood = qScopeGuard([&] {
            if (control[1] >= 0)
                ::close(control[1]);
            if (!reap()) {
                ::kill(child, SIGKILL);
                int status = 0;
                ::waitpid(child, &status, 0);
            }
        });
        bool flooding = false;
        auto floodStarted = [&] {
            char signal = 0;
            if (!flooding)
                flooding = ::read(ready[0], &signal, 1) == 1;
            return flooding;
        };
        QTRY_VERIFY_WITH_TIMEOUT(floodStarted() || reap(), 30000);
        ::close(ready[0]);

        const Received ours = fetch();
        const Received again = fetch();

        ::close(control[1]);
        control[1] = -1;
        QTRY_VERIFY_WITH_TIMEOUT(reap(), 30000);
        long received = -1;
        QCOMPARE(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
        ::close(report[0]);
        QVERIFY2(received != -100, "could not become another user");
        QVERIFY2(received != -200, "could not open the flood's connections");
        QVERIFY(flooding);
        QCOMPARE(received, 0L);
        QVERIFY(ours.closed);
        QVERIFY(again.closed);
        COMPARE_MESSAGE(ours.bytes, apiKey.toUtf8() + "\n8");
        COMPARE_MESSAGE(again.bytes, apiKey.toUtf8() + "\n8");
        QCOMPARE(changed.size(), 2);
#endif
    }

    // A sign-out takes the key out of memory and the port answers nobody,
    // our own SDK included, until the next sign-in.
    void signOutSilencesThePort()
    {
        User *user = User::instance();
        user->resetForTest();
        UnityModel::setSelectedAvatarId(9);
        const QByteArray demoKey = QByteArray(demo::kCreatorApiKey.data(), qsizetype(demo::kCreatorApiKey.size()));
        const auto login
            = [user] { return awaitResult(user->login(text(demo::kCreatorUsername), text(demo::kCreatorPassword))); };
        QCOMPARE(login(), 200);
        const Received signedIn = fetch();
        QVERIFY(signedIn.closed);
        COMPARE_MESSAGE(signedIn.bytes, demoKey + "\n9");

        QVERIFY(awaitResult(user->logout()));
        QVERIFY(user->apiKey().isEmpty());
        UnityModel::instance()->setOpen();
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);
        const Received signedOut = fetch();
        QVERIFY(signedOut.closed);
        COMPARE_MESSAGE(signedOut.bytes, QByteArray());
        QVERIFY(!UnityModel::isConnected());
        QCOMPARE(changed.size(), 0);
        QVERIFY(UnityController::serverListening());

        // A failed sign-in is no sign-in.
        QCOMPARE(awaitResult(user->login(QStringLiteral("demo-creator"), QStringLiteral("wrong"))), 401);
        const Received refusedLogin = fetch();
        QVERIFY(refusedLogin.closed);
        COMPARE_MESSAGE(refusedLogin.bytes, QByteArray());

        QCOMPARE(login(), 200);
        const Received again = fetch();
        QVERIFY(again.closed);
        COMPARE_MESSAGE(again.bytes, demoKey + "\n9");
        QVERIFY(UnityModel::isConnected());
    }

    // The whole road: the editor started by a launch connects as the SDK
    // does and receives the key and the chosen listing.
    void launchedEditorReceivesMessage()
    {
        FakeUnityEditors editors{QStringLiteral(VESK_FAKE_UNITY)};
        QVERIFY(editors.isValid());
        const QString version = QStringLiteral("2022.3.22f1");
        QVERIFY(!editors.install(version).isEmpty());
        const QString project = editors.makeProject(QStringLiteral("project"));
        Settings::instance()->setEditors(editors.folder());
        // The runner records each call and still starts the program; the wait below depends on
        // that.
        RecordingProcessRunner *runner = RecordingProcessRunner::install();
        // Set before the launch, because a child gets its environment when it starts.
        qputenv("VESK_FAKE_UNITY_CONNECT", "1");
        UnityModel::setSelectedAvatarId(102);
        // Without an open launch openUnityProject() would not start the editor.
        UnityModel::instance()->setOpen();
        QVERIFY(!UnityModel::isConnected());

        awaitResult(UnityController::openUnityProject(version, project, std::nullopt, QStringLiteral("android")));
        QCOMPARE(runner->calls.size(), 1);
        QVERIFY(runner->calls.first().detached);

        // Reads the records anew at each call, as the editor writes them in its own time. A failed
        // connection counts as an answer too, so the wait ends early and the editor's own reason
        // can be shown.
        auto receivedEntry = [&editors] {
            for (const QJsonObject &entry : editors.records()) {
                if (entry.contains(QStringLiteral("receivedHex")) || entry.contains(QStringLiteral("connectFailed")))
                    return entry;
            }
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!receivedEntry().isEmpty(), 20000);
        qunsetenv("VESK_FAKE_UNITY_CONNECT");
        const QJsonObject entry = receivedEntry();
        QVERIFY2(!entry.contains(QStringLiteral("connectFailed")),
            qPrintable(entry.value(QStringLiteral("connectFailed")).toString()));
        // Hex carries the line feed and the UTF-8 bytes through the JSON record unchanged.
        const QByteArray received
            = QByteArray::fromHex(entry.value(QStringLiteral("receivedHex")).toString().toLatin1());
        COMPARE_MESSAGE(received, apiKey.toUtf8() + "\n102");
        QVERIFY(UnityModel::isConnected());
        QVERIFY(UnityModel::isOpen());
    }
};

// Runs on a QCoreApplication: there is an event loop for the sockets but no display is needed. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstUnityHandOff)
#include "tst_unity_hand_off.moc"
