// The SDK hand-off server on 127.0.0.1:9067, over real loopback sockets. Runs
// alone: the port is fixed.
//
// The messages hold a test API key; failures describe them without it.

#include "await_result.h"
#include "creator/account/user.h"
#include "fake_unity_editors.h"
#include "memory_secure_store.h"
#include "recording_process_runner.h"
#include "settings.h"
#include "unity/unity_controller.h"
#include "unity/unity_model.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifndef Q_OS_WIN
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <memory>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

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
    bool closed = false;
};

Received fetch()
{
    Received received;
    QTcpSocket client;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received.bytes += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, [&] {
        received.bytes += client.readAll();
        received.closed = true;
    });
    if (!connectClient(client))
        return received;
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
    QVERIFY2((actual) == (expected),                                                                                   \
        ("got " + describe(actual) + "; expected " + describe(expected)).constData())

} // namespace

class TstUnityHandOff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        // The application's own wiring: a sign-in asks for the server.
        UnityController::connectToUser();
        UnityController::connectToUser();
    }

    void init()
    {
        UnityModel::resetForTest();
        User::instance()->resetForTest();
        User::instance()->fromJson(account(apiKey));
    }

    void cleanupTestCase()
    {
        ProcessRunner::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // First in order: the port is held by another program when the creator
    // signs in. Nothing fails; the next sign-in binds it once it is free.
    void portHeldElsewhereThenFreed()
    {
        QVERIFY(!UnityController::serverListening());
        auto other = std::make_unique<QTcpServer>();
        QVERIFY2(other->listen(QHostAddress(QHostAddress::LocalHost), UnityController::handOffPort),
            "port 9067 is held by another program on this machine");

        emit User::instance()->handOffServerWanted();
        QVERIFY(!UnityController::serverListening());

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
        QTest::newRow("id zero") << apiKey << std::optional<qint64>(0) << key + "\n0";
        QTest::newRow("large id") << apiKey << std::optional<qint64>(9007199254740993LL) << key + "\n9007199254740993";
        QTest::newRow("no account loaded yet") << QString() << std::optional<qint64>(7) << QByteArray("\n7");
    }

    // The whole message, byte for byte, then the server closes; the SDK's
    // arrival is told to the watchers.
    void message()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<qint64>, selected);
        QFETCH(QByteArray, expected);
        if (key.isEmpty())
            User::instance()->resetForTest();
        UnityModel::setSelectedAvatarId(selected);
        UnityModel::instance()->setOpen();
        QSignalSpy changed(UnityModel::instance(), &UnityModel::changed);

        const Received received = fetch();

        QVERIFY(received.closed);
        COMPARE_MESSAGE(received.bytes, expected);
        COMPARE_MESSAGE(UnityController::handOffMessage(), expected);
        QVERIFY(UnityModel::isConnected());
        QVERIFY(UnityModel::isOpen());
        QCOMPARE(changed.size(), 1);
    }

    // Every connection gets the full message; the flag is simply set again.
    void twoConnectionsInARow()
    {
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
                sockaddr_in server {};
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
        RecordingProcessRunner *runner = RecordingProcessRunner::install();
        qputenv("VESK_FAKE_UNITY_CONNECT", "1");
        UnityModel::setSelectedAvatarId(102);
        UnityModel::instance()->setOpen();
        QVERIFY(!UnityModel::isConnected());

        awaitResult(UnityController::openUnityProject(version, project, std::nullopt, QStringLiteral("android")));
        QCOMPARE(runner->calls.size(), 1);
        QVERIFY(runner->calls.first().detached);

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
        const QByteArray received
            = QByteArray::fromHex(entry.value(QStringLiteral("receivedHex")).toString().toLatin1());
        COMPARE_MESSAGE(received, apiKey.toUtf8() + "\n102");
        QVERIFY(UnityModel::isConnected());
        QVERIFY(UnityModel::isOpen());
    }
};

QTEST_GUILESS_MAIN(TstUnityHandOff)
#include "tst_unity_hand_off.moc"
