#include "host_process.h"
#include "sandbox_process.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QtEndian>
#include <QScopeGuard>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>
#endif

namespace {

const QString title = QStringLiteral("Vesk Vovaredu");
const QString linkPrefix = QStringLiteral("vovaredu://open/upload/");
// Mirrors the application's bound: links are short, messages are few KiB.
constexpr qsizetype maxMessageBytes = 4096;

// A later start must never reach the GUI: pointed at a display (on Windows,
// where there is only the one, a platform plugin) that does not exist, any
// window, engine or GUI application would end it with an error.
#ifdef Q_OS_WIN
const QStringList laterStart{QStringLiteral("QT_QPA_PLATFORM=vesk-no-such-platform")};
#else
const QStringList laterStart{QStringLiteral("DISPLAY=:4242")};
#endif

QByteArray frame(const QByteArray &payload, quint32 announced)
{
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(announced, message.data());
    return message + payload;
}

QByteArray testLine(const QString &code)
{
    return "test: " + (linkPrefix + code).toUtf8() + '\n';
}

QList<QByteArray> testLines(const QByteArray &output)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("test: "))
            lines.append(line);
    }
    return lines;
}

#ifdef Q_OS_WIN
// What, besides this user, the pipe's access list lets in; empty when it is
// this user alone. Reading it opens the pipe, as a client would.
QStringList othersAllowedOnPipe(const QString &name)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {QStringLiteral("cannot read this process's token")};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool known = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!known)
        return {QStringLiteral("cannot read this process's user")};
    const PSID self = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;

    const std::wstring path = L"\\\\.\\pipe\\" + name.toStdWString();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        return {QStringLiteral("cannot read the pipe's access list (error %1)").arg(status)};
    QStringList others;
    if (!dacl)
        others.append(QStringLiteral("everyone (no access list)"));
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if (EqualSid(sid, self))
            continue;
        LPWSTR text = nullptr;
        others.append(ConvertSidToStringSidW(sid, &text) ? QString::fromWCharArray(text) : QStringLiteral("?"));
        if (text)
            LocalFree(text);
    }
    LocalFree(descriptor);
    return others;
}
#endif

} // namespace

// One running instance per user and session, with the real executable: later
// starts hand their link over and end with 0, and the link reaches the
// running application's link stream and opens its page.
class TestInstanceHandOff : public QObject {
    Q_OBJECT

    SandboxProcess m_sandbox;
    std::unique_ptr<HostFolders> m_folders;
    std::unique_ptr<HostProcess> m_running;

    QStringList sandboxEnvironment() const { return m_sandbox.environment(); }

    // The instance's server, named after the user and the session: on Linux a
    // socket in the runtime folder, on Windows a pipe.
    QString serverPath() const { return m_folders->serverName(); }
    QString lockPath() const { return m_folders->lockFilePath(); }

    // Starts the running instance of a case and waits for its window.
    HostProcess *startFirst(const QStringList &arguments = {}, const QStringList &environment = {})
    {
        m_running = std::make_unique<HostProcess>(*m_folders, environment + sandboxEnvironment());
        m_running->start(arguments);
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && m_running->isRunning()) {
            const auto window = TopLevelWindows::findByTitle(title);
            if (window && window->viewable)
                return m_running.get();
            QTest::qWait(50);
        }
        qWarning("%s", m_running->transcript().constData());
        return nullptr;
    }

    // A later start; its exit code.
    int startLater(const QStringList &arguments, QByteArray *transcript = nullptr)
    {
        HostProcess later(*m_folders, laterStart + sandboxEnvironment());
        later.start(arguments);
        const int code = later.waitForExit(30000);
        if (transcript)
            *transcript = later.transcript();
        return code;
    }

    // The quick-upload page of a link looks its code up at the service.
    QStringList lookedUpCodes()
    {
        QStringList codes;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.method == "GET" && request.path.startsWith(QStringLiteral("/link/avatar/")))
                codes.append(request.path.mid(QStringLiteral("/link/avatar/").size()));
        }
        return codes;
    }

    bool waitForLookups(int count)
    {
        QDeadlineTimer deadline(20000);
        while (lookedUpCodes().size() < count && !deadline.hasExpired())
            QTest::qWait(50);
        return lookedUpCodes().size() >= count;
    }

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X server that the test command starts");
#endif
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::displayReachable(), 20000);
        QVERIFY2(QFile::exists(HostProcess::executable()), qPrintable(HostProcess::executable()));
        QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
    }

    void init()
    {
        QVERIFY2(!TopLevelWindows::findByTitle(title), "a window of an earlier case is still open");
        m_folders = std::make_unique<HostFolders>();
        QVERIFY(m_folders->isValid());
        QVERIFY(m_sandbox.clearRequests());
    }

    void cleanup()
    {
        // Closed by its own window, as the user would: after any number of
        // hand-offs it still ends with 0.
        if (m_running && m_running->isRunning()) {
            const auto window = TopLevelWindows::findByTitle(title);
            QVERIFY(window);
            QVERIFY(TopLevelWindows::requestClose(window->id));
            QCOMPARE(m_running->waitForExit(15000), 0);
        }
        m_running.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!TopLevelWindows::findByTitle(title), 15000);
    }

    void secondStartHandsItsLinkOver()
    {
        HostProcess *first = startFirst();
        QVERIFY(first);
        // The server belongs to its user alone.
#ifdef Q_OS_WIN
        QCOMPARE(othersAllowedOnPipe(serverPath()), QStringList());
#else
        const QFileInfo server(serverPath());
        QVERIFY2(server.exists(), qPrintable(serverPath()));
        QCOMPARE(server.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
#endif

        const QString code = QString::fromUtf8(demo::kPcFreeCode);
        QByteArray transcript;
        QCOMPARE(startLater({linkPrefix + code}, &transcript), 0);
        QVERIFY2(!transcript.contains("test: "), transcript.constData());

        QVERIFY2(first->waitForOutput(testLine(code), 20000), first->transcript().constData());
        // The opened page looked the code up and printed the answer's status.
        QVERIFY(waitForLookups(1));
        QCOMPARE(lookedUpCodes(), QStringList{code});
        QVERIFY2(first->waitForOutput(testLine(code) + "200\n", 20000), first->transcript().constData());
        QCOMPARE(TopLevelWindows::countViewableByTitle(title), 1);
    }

    void twoStartsAtOnceMakeOneWindow()
    {
        // Neither has a window yet when the other starts: whichever takes the
        // lock becomes the running instance, and the other waits until it
        // listens and hands its link over.
        HostProcess one(*m_folders, sandboxEnvironment());
        HostProcess other(*m_folders, sandboxEnvironment());
        one.start({linkPrefix + QStringLiteral("AT-ONCE-1")});
        other.start({linkPrefix + QStringLiteral("AT-ONCE-2")});

        QDeadlineTimer deadline(60000);
        while (one.isRunning() && other.isRunning() && !deadline.hasExpired())
            QTest::qWait(20);
        HostProcess &handedOver = one.isRunning() ? other : one;
        HostProcess &running = one.isRunning() ? one : other;
        QCOMPARE(handedOver.waitForExit(0), 0);
        QVERIFY2(running.isRunning(), running.transcript().constData());
        for (const QString &code : {QStringLiteral("AT-ONCE-1"), QStringLiteral("AT-ONCE-2")})
            QVERIFY2(running.waitForOutput(testLine(code), 30000), running.transcript().constData());
        QVERIFY(!handedOver.output().contains("test: "));
        QTRY_COMPARE_WITH_TIMEOUT(TopLevelWindows::countViewableByTitle(title), 1, 30000);
    }

    void aStartThatReachesTheServerAsItAppearsIsAnswered()
    {
        // A later start that connects the moment the server exists, while
        // the running instance is still setting it up and has not run its
        // event loop yet, is answered like any other.
        m_running = std::make_unique<HostProcess>(*m_folders, sandboxEnvironment());
        m_running->start({});
        QLocalSocket early;
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && m_running->isRunning()) {
            early.connectToServer(serverPath());
            if (early.state() == QLocalSocket::ConnectedState || early.waitForConnected(0))
                break;
            early.abort();
        }
        QVERIFY2(early.state() == QLocalSocket::ConnectedState, m_running->transcript().constData());
        const QByteArray link = (linkPrefix + QStringLiteral("EARLY")).toUtf8();
        early.write(frame(link, quint32(link.size())));
        QVERIFY(early.waitForBytesWritten(5000));
        QTRY_VERIFY_WITH_TIMEOUT(early.bytesAvailable() > 0 || early.state() != QLocalSocket::ConnectedState, 20000);
        QCOMPARE(early.read(1), QByteArray(1, '\1'));
        QVERIFY2(m_running->waitForOutput(testLine(QStringLiteral("EARLY")), 30000), m_running->transcript().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            TopLevelWindows::findByTitle(title) && TopLevelWindows::findByTitle(title)->viewable, 30000);
    }

    void tenSecondStartsDeliverTenLinksInOrder()
    {
        HostProcess *first = startFirst();
        QVERIFY(first);
        QStringList codes;
        for (int i = 1; i <= 10; ++i) {
            codes.append(QStringLiteral("ORDER-%1").arg(i, 2, 10, QLatin1Char('0')));
            QByteArray transcript;
            QCOMPARE(startLater({linkPrefix + codes.last()}, &transcript), 0);
        }
        QVERIFY2(first->waitForOutput(testLine(codes.last()), 20000), first->transcript().constData());
        QList<QByteArray> expected;
        for (const QString &code : codes)
            expected.append(testLine(code).chopped(1));
        QCOMPARE(testLines(first->output()), expected);
        QVERIFY(waitForLookups(10));
        QCOMPARE(lookedUpCodes(), codes);
        QCOMPARE(TopLevelWindows::countViewableByTitle(title), 1);
    }

    void secondStartWithoutLinkOnlyRaisesTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("no link among them") << QStringList{QStringLiteral("--verbose"), QStringLiteral("upload")};
        QTest::newRow("a link of another scheme") << QStringList{QStringLiteral("https://example.org/upload/X")};
    }

    void secondStartWithoutLinkOnlyRaisesTheWindow()
    {
        QFETCH(QStringList, arguments);
        HostProcess *first = startFirst({}, {QStringLiteral("VESK_REPORT_FIRST_FRAME=1")});
        QVERIFY(first);
        const auto window = TopLevelWindows::findByTitle(title);
        QVERIFY(window);
        // Only a settled window can be covered. A window just shown takes
        // the foreground a moment later, and presenting its first frame
        // brings it up once more (under Wine, without a message to the
        // window); the host reports that frame after it is on the screen.
        QVERIFY2(first->waitForOutput("first-frame\n", 30000), first->transcript().constData());
#ifdef Q_OS_WIN
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::isForeground(window->id), 10000);
#endif

        // Something else covers the window.
        const TopLevelWindows::WindowId cover
            = TopLevelWindows::createPlainWindow(QRect(0, 0, 800, 600), qRgb(200, 30, 30));
        QVERIFY(cover);
        const auto uncover = qScopeGuard([cover] { TopLevelWindows::destroyWindow(cover); });
        QVERIFY(TopLevelWindows::isAbove(cover, window->id));

        QCOMPARE(startLater(arguments), 0);
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::isAbove(window->id, cover), 10000);
        QCOMPARE(TopLevelWindows::countViewableByTitle(title), 1);
        QVERIFY2(testLines(first->output()).isEmpty(), first->transcript().constData());
        QVERIFY(lookedUpCodes().isEmpty());
    }

    void secondStartRestoresAMinimizedWindow_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximized") << true;
    }

    void secondStartRestoresAMinimizedWindow()
    {
        QFETCH(bool, maximized);
        HostProcess *first = startFirst();
        QVERIFY(first);
        const auto window = TopLevelWindows::findByTitle(title);
        QVERIFY(window);

        // The test plays the user (under X, the window manager): it
        // maximizes, then minimizes. Whether the window stays maximized is
        // the window manager's to show; under Xvfb there is none, and only
        // the restore can be seen.
        if (maximized) {
            TopLevelWindows::maximize(window->id);
#ifdef Q_OS_WIN
            QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::findByTitle(title)->maximized, 10000);
#endif
        }
        TopLevelWindows::minimize(window->id);
        QTRY_VERIFY_WITH_TIMEOUT(!TopLevelWindows::findByTitle(title)->viewable, 10000);
        // Let the application take in its new state before the later start.
        QTest::qWait(300);

        QCOMPARE(startLater({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(TopLevelWindows::findByTitle(title)->viewable, 10000);
        QCOMPARE(TopLevelWindows::findByTitle(title)->id, window->id);
#ifdef Q_OS_WIN
        QCOMPARE(TopLevelWindows::findByTitle(title)->maximized, maximized);
#endif
    }

    void argumentsNeverContainTheProgramPath()
    {
        // A program name that is itself a link of our scheme would be taken
        // for one if the program's own argument were passed on.
        m_running = std::make_unique<HostProcess>(*m_folders, sandboxEnvironment());
        HostProcess *first = m_running.get();
        first->startNamed(linkPrefix + QStringLiteral("PROGRAM-FIRST"), {linkPrefix + QStringLiteral("ARGUMENT")});
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("ARGUMENT")), 90000), first->transcript().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            TopLevelWindows::findByTitle(title) && TopLevelWindows::findByTitle(title)->viewable, 30000);

        HostProcess later(*m_folders, laterStart + sandboxEnvironment());
        later.startNamed(linkPrefix + QStringLiteral("PROGRAM-LATER"), {});
        QCOMPARE(later.waitForExit(30000), 0);
        // The link of a start that follows is the first to arrive after it.
        QCOMPARE(startLater({linkPrefix + QStringLiteral("AFTER")}), 0);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("AFTER")), 20000), first->transcript().constData());
        QCOMPARE(testLines(first->output()),
            (QList<QByteArray>{
                testLine(QStringLiteral("ARGUMENT")).chopped(1), testLine(QStringLiteral("AFTER")).chopped(1)}));
        QVERIFY(!first->output().contains("PROGRAM"));
    }

    void staleServerOfAKilledInstanceIsReplaced()
    {
        HostProcess *crashed = startFirst();
        QVERIFY(crashed);
        crashed->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!TopLevelWindows::findByTitle(title), 10000);
        // What it left behind: its lock, and on Linux its socket (a Windows
        // pipe goes with the last handle to it).
#ifdef Q_OS_WIN
        QLocalSocket probe;
        probe.connectToServer(serverPath());
        QVERIFY(!probe.waitForConnected(1000));
#else
        QVERIFY(QFileInfo::exists(serverPath()));
#endif
        QVERIFY(QFileInfo::exists(lockPath()));

        HostProcess *next = startFirst({linkPrefix + QStringLiteral("AFTER-CRASH")});
        QVERIFY(next);
        QVERIFY2(next->waitForOutput(testLine(QStringLiteral("AFTER-CRASH")), 20000), next->transcript().constData());
        QCOMPARE(startLater({linkPrefix + QStringLiteral("HANDED-OVER")}), 0);
        QVERIFY2(next->waitForOutput(testLine(QStringLiteral("HANDED-OVER")), 20000), next->transcript().constData());
        QCOMPARE(TopLevelWindows::countViewableByTitle(title), 1);
    }

    void takesOverALockReleasedWhileItWaits()
    {
        // A running instance that is closing: it still holds the lock, and
        // its server is already gone.
        QLockFile closing(lockPath());
        QVERIFY(closing.tryLock(0));
        m_running = std::make_unique<HostProcess>(*m_folders, sandboxEnvironment());
        m_running->start({linkPrefix + QStringLiteral("TAKEN-OVER")});
        QTest::qWait(500);
        QVERIFY2(m_running->isRunning(), m_running->transcript().constData());
        QVERIFY(!TopLevelWindows::findByTitle(title));

        closing.unlock();
        QVERIFY2(m_running->waitForOutput(testLine(QStringLiteral("TAKEN-OVER")), 90000),
            m_running->transcript().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            TopLevelWindows::findByTitle(title) && TopLevelWindows::findByTitle(title)->viewable, 30000);
        QVERIFY2(!m_running->errors().contains("does not answer"), m_running->errors().constData());
        // It is the running instance now.
        QCOMPARE(startLater({linkPrefix + QStringLiteral("AFTERWARDS")}), 0);
        QVERIFY2(m_running->waitForOutput(testLine(QStringLiteral("AFTERWARDS")), 20000),
            m_running->transcript().constData());
    }

    void startsAloneWhenTheLockHolderNeverAnswers()
    {
        // Something holds the lock and never listens.
        QLockFile stuck(lockPath());
        QVERIFY(stuck.tryLock(0));
        m_running = std::make_unique<HostProcess>(*m_folders, sandboxEnvironment());
        m_running->start({linkPrefix + QStringLiteral("ALONE")});
        QVERIFY2(
            m_running->waitForOutput(testLine(QStringLiteral("ALONE")), 90000), m_running->transcript().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            TopLevelWindows::findByTitle(title) && TopLevelWindows::findByTitle(title)->viewable, 30000);
        QVERIFY2(m_running->errors().contains("does not answer"), m_running->transcript().constData());
    }

    void aSilentClientNeitherBlocksNorStays()
    {
        HostProcess *first = startFirst();
        QVERIFY(first);
        QLocalSocket silent;
        silent.connectToServer(serverPath());
        QVERIFY2(silent.waitForConnected(5000), qPrintable(silent.errorString()));
        // Half a header, then nothing.
        silent.write(QByteArray(2, '\0'));
        QVERIFY(silent.waitForBytesWritten(5000));

        QCOMPARE(startLater({linkPrefix + QStringLiteral("BESIDE")}), 0);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("BESIDE")), 20000), first->transcript().constData());
        // The instance hangs up on it after a while, without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 15000);
        QCOMPARE(silent.bytesAvailable(), 0);
    }

    void aRunningWindowThatNeverAcknowledgesIsReported()
    {
        // A running instance that takes connections and reads nothing: it
        // holds the lock and listens, as a hung window would.
        QLockFile hung(lockPath());
        QVERIFY(hung.tryLock(0));
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY2(server.listen(serverPath()), qPrintable(server.errorString()));

        QByteArray transcript;
        const int code = startLater({linkPrefix + QStringLiteral("UNHEARD")}, &transcript);
        QVERIFY2(code != 0, transcript.constData());
        QVERIFY2(transcript.contains("not responding"), transcript.constData());
        // It reached the hung instance (a later start that went on to open
        // a window would have failed on its display instead).
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
    }

    void refusesAMessageThatIsNotOurs_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("taken");

        const QByteArray ours = (linkPrefix + QStringLiteral("RAW")).toUtf8();
        QByteArray longest = ours + QByteArray(maxMessageBytes - ours.size(), 'L');
        QTest::newRow("a link at the size bound") << frame(longest, quint32(longest.size())) << true;
        const QByteArray tooLong = longest + 'L';
        QTest::newRow("a link one byte over the bound") << frame(tooLong, quint32(tooLong.size())) << false;
        QTest::newRow("a length far over the bound, no body") << frame({}, 0x7fffffffu) << false;
        const QByteArray https = "https://example.org/open/upload/RAW";
        QTest::newRow("another scheme") << frame(https, quint32(https.size())) << false;
        const QByteArray plain = "open/upload/RAW";
        QTest::newRow("not a link") << frame(plain, quint32(plain.size())) << false;
        const QByteArray broken = ours + "\xff\xfe";
        QTest::newRow("not UTF-8") << frame(broken, quint32(broken.size())) << false;
    }

    void refusesAMessageThatIsNotOurs()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, taken);
        HostProcess *first = startFirst();
        QVERIFY(first);

        QLocalSocket client;
        client.connectToServer(serverPath());
        QVERIFY2(client.waitForConnected(5000), qPrintable(client.errorString()));
        client.write(message);
        QVERIFY(client.waitForBytesWritten(5000));
        QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0 || client.state() != QLocalSocket::ConnectedState, 10000);
        QCOMPARE(client.read(1), QByteArray(1, taken ? '\1' : '\0'));

        // A proper start after it: the first link to arrive is either this
        // message's or that start's.
        QCOMPARE(startLater({linkPrefix + QStringLiteral("PROPER")}), 0);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("PROPER")), 20000), first->transcript().constData());
        const QList<QByteArray> lines = testLines(first->output());
        QCOMPARE(lines.size(), taken ? 2 : 1);
        if (taken) {
            QCOMPARE(lines.first(), "test: " + message.mid(4));
            QVERIFY(waitForLookups(2));
        } else {
            QVERIFY(waitForLookups(1));
            QCOMPARE(lookedUpCodes(), QStringList{QStringLiteral("PROPER")});
        }
    }
};

QTEST_GUILESS_MAIN(TestInstanceHandOff)
#include "tst_instance_hand_off.moc"
