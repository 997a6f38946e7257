#include "host_process.h"
#include "sandbox_process.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QtEndian>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>
#else
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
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

#ifndef Q_OS_WIN
// The unprivileged user that plays someone else on the machine.
constexpr uid_t otherUid = 65534;

// A child process that runs `body` as the other user. The body may only make
// async-signal-safe calls (the test process has threads); it reports numbers
// through `report` and ends when `stop` becomes readable or closes.
class OtherUser {
public:
    using Body = std::function<void(int stop, int report)>;

    ~OtherUser()
    {
        finish();
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }

    bool start(const Body &body)
    {
        int stopPipe[2];
        int reportPipe[2];
        // Not inherited by the executables the test starts meanwhile: the
        // child would otherwise never see its stop pipe close.
        if (::pipe2(stopPipe, O_CLOEXEC) != 0 || ::pipe2(reportPipe, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::close(stopPipe[1]);
            ::close(reportPipe[0]);
            if (::setgroups(0, nullptr) == 0 && ::setgid(otherUid) == 0 && ::setuid(otherUid) == 0) {
                body(stopPipe[0], reportPipe[1]);
            } else {
                const long failed = -100;
                [[maybe_unused]] const ssize_t written = ::write(reportPipe[1], &failed, sizeof failed);
            }
            ::_exit(0);
        }
        ::close(stopPipe[0]);
        ::close(reportPipe[1]);
        m_stop = stopPipe[1];
        m_report = reportPipe[0];
        return true;
    }

    pid_t pid() const { return m_pid; }

    // The next number the child reported; nothing when none came in time.
    std::optional<long> next(int timeoutMs)
    {
        pollfd readable{m_report, POLLIN, 0};
        long value = 0;
        if (::poll(&readable, 1, timeoutMs) != 1 || ::read(m_report, &value, sizeof value) != sizeof value)
            return std::nullopt;
        return value;
    }

    // Asks the child to end, then waits for it.
    bool finish()
    {
        if (m_stop >= 0)
            ::close(std::exchange(m_stop, -1));
        if (m_pid <= 0 || m_reaped)
            return m_reaped;
        QDeadlineTimer deadline(10000);
        while (!m_reaped && !deadline.hasExpired()) {
            m_reaped = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!m_reaped)
                QTest::qWait(20);
        }
        return m_reaped;
    }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    int m_report = -1;
    bool m_reaped = false;
};

void reportNumber(int report, long value)
{
    [[maybe_unused]] const ssize_t written = ::write(report, &value, sizeof value);
}

bool fillAddress(sockaddr_un &address, const QByteArray &path)
{
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

// What another user sets up to catch our links: folders and links of its
// own, then servers on `sockets` that anyone may reach and that answer every
// message "taken". It reports 0 once it listens (or what failed), and at
// the end the connections it took and the bytes it read.
struct Trap {
    std::vector<QByteArray> folders;
    std::vector<std::pair<QByteArray, QByteArray>> links; // link, target
    std::vector<QByteArray> sockets;

    OtherUser::Body body() const
    {
        return [this](int stop, int report) {
            ::umask(0);
            for (const QByteArray &folder : folders) {
                if (::mkdir(folder.constData(), 0700) != 0)
                    return reportNumber(report, -2);
            }
            for (const auto &[link, target] : links) {
                if (::symlink(target.constData(), link.constData()) != 0)
                    return reportNumber(report, -3);
            }
            constexpr size_t maxServers = 4;
            pollfd watched[maxServers + 1];
            size_t count = 0;
            watched[count++] = {stop, POLLIN, 0};
            for (const QByteArray &path : sockets) {
                sockaddr_un address{};
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (count > maxServers || fd < 0 || !fillAddress(address, path)
                    || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                    return reportNumber(report, -4);
                watched[count++] = {fd, POLLIN, 0};
            }
            reportNumber(report, 0);
            long connections = 0;
            long bytes = 0;
            for (;;) {
                if (::poll(watched, count, -1) < 0)
                    continue;
                if (watched[0].revents)
                    break;
                for (size_t i = 1; i < count; ++i) {
                    if (!(watched[i].revents & POLLIN))
                        continue;
                    const int client = ::accept(watched[i].fd, nullptr, nullptr);
                    if (client < 0)
                        continue;
                    ++connections;
                    pollfd incoming{client, POLLIN, 0};
                    char buffer[8192];
                    ssize_t got = 0;
                    if (::poll(&incoming, 1, 3000) == 1 && (got = ::read(client, buffer, sizeof buffer)) > 0)
                        bytes += got;
                    [[maybe_unused]] const ssize_t written = ::write(client, "\1", 1);
                    ::close(client);
                }
            }
            reportNumber(report, connections);
            reportNumber(report, bytes);
        };
    }
};

// What a trap saw once told to stop: the connections it took and the bytes
// it read of them. None when it could not say.
struct TrapSeen {
    long connections = 0;
    long bytes = 0;
};

std::optional<TrapSeen> stopTrap(OtherUser &other)
{
    if (!other.finish())
        return std::nullopt;
    const std::optional<long> connections = other.next(5000);
    const std::optional<long> bytes = other.next(5000);
    if (!connections || !bytes)
        return std::nullopt;
    return TrapSeen{*connections, *bytes};
}

// A lock file as a live process `pid` would have left it, written as the
// other user's: QLockFile's own format, with that process's id.
bool plantLock(const QString &path, qint64 pid)
{
    QTemporaryDir scratch;
    QLockFile sample(scratch.filePath(QStringLiteral("sample.lock")));
    if (!scratch.isValid() || !sample.tryLock(0))
        return false;
    QFile written(scratch.filePath(QStringLiteral("sample.lock")));
    if (!written.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = written.readAll();
    sample.unlock();
    const qsizetype lineEnd = content.indexOf('\n');
    if (lineEnd <= 0)
        return false;
    content = QByteArray::number(pid) + content.mid(lineEnd);
    QFile planted(path);
    if (!planted.open(QIODevice::WriteOnly | QIODevice::NewOnly) || planted.write(content) != content.size())
        return false;
    planted.close();
    return ::chown(QFile::encodeName(path).constData(), otherUid, otherUid) == 0;
}

// A folder that every user may enter and write, with the sticky bit: /tmp.
bool makeShared(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 01777) == 0;
}

// A real folder (not a link) owned by this user with mode 0700.
bool isOwnPrivateFolder(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}
#endif

} // namespace

// One running instance per user and session, with the real executable: later
// starts hand their link over and end with 0, and the link reaches the
// running application's link stream and opens its page.
class TestLinksInstanceHandOff : public QObject {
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
    int startLater(const QStringList &arguments, QByteArray *transcript = nullptr, const QStringList &environment = {})
    {
        HostProcess later(*m_folders, laterStart + environment + sandboxEnvironment());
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
        QVERIFY2(
            m_running->waitForOutput(testLine(QStringLiteral("EARLY")), 30000), m_running->transcript().constData());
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

    // Another user of the machine plants a lock with a live process and a
    // listening socket where a start of ours would look if it settled for a
    // folder others can reach: /tmp itself (no runtime folder of our own),
    // or a runtime folder that is another user's, open to others, or a
    // link. Ours never goes there: it becomes the running instance in a
    // folder of its own in the cache folder, and later starts find it.
    void neverUsesAFolderOthersCanReach_data()
    {
        // The runtime folder's kind, also its name in the shared folder;
        // empty: XDG_RUNTIME_DIR is not set.
        QTest::addColumn<QString>("kind");
        QTest::newRow("no runtime folder") << QString();
        QTest::newRow("runtime folder of another user") << QStringLiteral("theirs");
        QTest::newRow("runtime folder open to others") << QStringLiteral("open");
        QTest::newRow("runtime folder is a link") << QStringLiteral("link");
    }

    void neverUsesAFolderOthersCanReach()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux folders and socket files; the Windows pipe's own checks are tested in tst_pipe_owner");
#else
        QFETCH(QString, kind);
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
        QTemporaryDir sharedDir;
        QVERIFY(sharedDir.isValid() && makeShared(sharedDir.path()));
        const QDir shared(sharedDir.path());
        const QString lockName = QFileInfo(lockPath()).fileName();
        const QString socketName = QFileInfo(serverPath()).fileName();

        // Where a start that settled for a shared folder would look: the
        // shared folder itself (as TMPDIR), once the other user has taken
        // the name of Qt's fallback runtime folder there.
        Trap trap;
        trap.folders.push_back(QFile::encodeName(shared.filePath(QStringLiteral("runtime-root"))));
        trap.sockets.push_back(QFile::encodeName(shared.filePath(socketName)));
        QStringList planted{shared.filePath(lockName)};
        const QString runtimePath = kind.isEmpty() ? QString() : shared.filePath(kind);
        QString target;
        if (kind == QLatin1String("theirs")) {
            trap.folders.push_back(QFile::encodeName(runtimePath));
        } else if (kind == QLatin1String("open")) {
            QVERIFY(shared.mkdir(kind));
            QVERIFY(::chmod(QFile::encodeName(runtimePath).constData(), 0777) == 0);
        } else if (kind == QLatin1String("link")) {
            // The link leads to a folder that is ours alone, but whoever
            // owns the link can point it elsewhere at any time.
            target = shared.filePath(QStringLiteral("target"));
            QVERIFY(shared.mkdir(QStringLiteral("target")));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
            trap.links.emplace_back(QFile::encodeName(runtimePath), QFile::encodeName(target));
        }
        if (kind == QLatin1String("theirs") || kind == QLatin1String("open")) {
            trap.sockets.push_back(QFile::encodeName(QDir(runtimePath).filePath(socketName)));
            planted.append(QDir(runtimePath).filePath(lockName));
        }
        OtherUser other;
        QVERIFY(other.start(trap.body()));
        const std::optional<long> ready = other.next(10000);
        QVERIFY2(ready && *ready != -100, "could not become another user");
        QCOMPARE(*ready, 0L);
        for (const QString &lock : planted)
            QVERIFY2(plantLock(lock, other.pid()), qPrintable(lock));

        const QStringList environment{
            QStringLiteral("XDG_RUNTIME_DIR=") + runtimePath, QStringLiteral("TMPDIR=") + shared.path()};
        HostProcess *first = startFirst({linkPrefix + QStringLiteral("NOT-PLANTED")}, environment);
        QVERIFY(first);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("NOT-PLANTED")), 20000), first->transcript().constData());

        const QString own = QDir(m_folders->cacheFolder()).filePath(QStringLiteral("vesk-vovaredu-run"));
        QVERIFY2(isOwnPrivateFolder(own), qPrintable(own));
        QVERIFY(QFileInfo::exists(QDir(own).filePath(lockName)));
        QVERIFY(QFileInfo::exists(QDir(own).filePath(socketName)));
        if (!target.isEmpty())
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // The same user's later starts find the running instance there.
        QByteArray transcript;
        QCOMPARE(startLater({linkPrefix + QStringLiteral("FOUND")}, &transcript, environment), 0);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("FOUND")), 20000), first->transcript().constData());

        const std::optional<TrapSeen> seen = stopTrap(other);
        QVERIFY(seen);
        QCOMPARE(seen->connections, 0L);
        QCOMPARE(seen->bytes, 0L);
#endif
    }

    // The cache folder is no refuge once it is another user's: a folder of
    // ours there that someone else made first, with a lock and a socket in
    // it, is not used either. The start then has no safe place for a
    // hand-off, shows its own window and says that links cannot reach it.
    void aFolderOfOursMadeByAnotherUserIsNotUsed()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux folders and socket files; the Windows pipe's own checks are tested in tst_pipe_owner");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
        QTemporaryDir sharedDir;
        QVERIFY(sharedDir.isValid() && makeShared(sharedDir.path()));
        const QDir shared(sharedDir.path());
        const QString lockName = QFileInfo(lockPath()).fileName();
        const QString socketName = QFileInfo(serverPath()).fileName();
        const QString cache = shared.filePath(QStringLiteral("cache"));
        const QString theirs = QDir(cache).filePath(QStringLiteral("vesk-vovaredu-run"));
        Trap trap;
        trap.folders = {QFile::encodeName(shared.filePath(QStringLiteral("runtime-root"))), QFile::encodeName(cache),
            QFile::encodeName(theirs)};
        trap.sockets
            = {QFile::encodeName(shared.filePath(socketName)), QFile::encodeName(QDir(theirs).filePath(socketName))};
        OtherUser other;
        QVERIFY(other.start(trap.body()));
        const std::optional<long> ready = other.next(10000);
        QVERIFY2(ready && *ready != -100, "could not become another user");
        QCOMPARE(*ready, 0L);
        for (const QString &lock : {shared.filePath(lockName), QDir(theirs).filePath(lockName)})
            QVERIFY2(plantLock(lock, other.pid()), qPrintable(lock));

        HostProcess *first = startFirst({linkPrefix + QStringLiteral("ALONE-SAFE")},
            {QStringLiteral("XDG_RUNTIME_DIR="), QStringLiteral("TMPDIR=") + shared.path(),
                QStringLiteral("XDG_CACHE_HOME=") + cache});
        QVERIFY(first);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("ALONE-SAFE")), 20000), first->transcript().constData());
        QVERIFY2(first->errors().contains("Links cannot be passed to this window"), first->transcript().constData());

        const std::optional<TrapSeen> seen = stopTrap(other);
        QVERIFY(seen);
        QCOMPARE(seen->connections, 0L);
        QCOMPARE(seen->bytes, 0L);
#endif
    }

    // A program of another user that reaches the running instance's socket
    // (here through a link to it, with the file's mode opened up) is hung up
    // on unread: its link never reaches the window.
    void aClientOfAnotherUserIsRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("a client of another Windows user needs that user's password, and Wine has a single user");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
        HostProcess *first = startFirst();
        QVERIFY(first);
        QTemporaryDir publicDir;
        QVERIFY(publicDir.isValid());
        QVERIFY(::chmod(QFile::encodeName(publicDir.path()).constData(), 0755) == 0);
        const QByteArray reachable = QFile::encodeName(publicDir.filePath(QStringLiteral("s")));
        QVERIFY(::link(QFile::encodeName(serverPath()).constData(), reachable.constData()) == 0);
        QVERIFY(::chmod(reachable.constData(), 0666) == 0);

        const QByteArray link = (linkPrefix + QStringLiteral("OTHER-USER")).toUtf8();
        const QByteArray message = frame(link, quint32(link.size()));
        OtherUser other;
        QVERIFY(other.start([&reachable, &message](int, int report) {
            sockaddr_un address{};
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || !fillAddress(address, reachable)
                || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                return reportNumber(report, -200);
            [[maybe_unused]] const ssize_t sent = ::write(fd, message.constData(), size_t(message.size()));
            long total = 0;
            char buffer[64];
            pollfd incoming{fd, POLLIN, 0};
            for (;;) {
                if (::poll(&incoming, 1, 15000) != 1)
                    return reportNumber(report, -300);
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    total += got;
                    continue;
                }
                // A close with our message unread resets the connection.
                return reportNumber(report, got == 0 || errno == ECONNRESET ? total : -301);
            }
        }));
        const std::optional<long> received = other.next(30000);
        QVERIFY(received);
        QVERIFY2(*received != -100, "could not become another user");
        QVERIFY2(*received != -200, "could not connect");
        QVERIFY2(*received != -300, "the connection was neither answered nor closed");
        QVERIFY2(*received != -301, "reading the answer failed");
        QCOMPARE(*received, 0L);
        QVERIFY(other.finish());

        // The user's own starts are still answered, and theirs is the only
        // link that arrived.
        QCOMPARE(startLater({linkPrefix + QStringLiteral("OWN")}), 0);
        QVERIFY2(first->waitForOutput(testLine(QStringLiteral("OWN")), 20000), first->transcript().constData());
        QCOMPARE(testLines(first->output()), QList<QByteArray>{testLine(QStringLiteral("OWN")).chopped(1)});
        QVERIFY(waitForLookups(1));
        QCOMPARE(lookedUpCodes(), QStringList{QStringLiteral("OWN")});
#endif
    }

    // A server of another user in the running instance's place (a live
    // process holds the lock): a start of ours sends it nothing, not even
    // the link's length, and shows its own window with its link.
    void aServerOfAnotherUserIsNotGivenTheLink()
    {
#ifdef Q_OS_WIN
        QSKIP("a pipe server of another Windows user needs that user's password, and Wine has a single user; "
              "tst_pipe_owner refuses a server whose user is not ours");
#else
        if (::geteuid() != 0)
            QSKIP("only the superuser can run a program as another user");
        QTemporaryDir publicDir;
        QVERIFY(publicDir.isValid() && makeShared(publicDir.path()));
        const QString bound = publicDir.filePath(QStringLiteral("s"));
        Trap trap;
        trap.sockets.push_back(QFile::encodeName(bound));
        OtherUser other;
        QVERIFY(other.start(trap.body()));
        const std::optional<long> ready = other.next(10000);
        QVERIFY2(ready && *ready != -100, "could not become another user");
        QCOMPARE(*ready, 0L);
        // Moved into our own folder, where only the superuser could put it.
        QVERIFY(::rename(QFile::encodeName(bound).constData(), QFile::encodeName(serverPath()).constData()) == 0);
        QVERIFY(plantLock(lockPath(), other.pid()));

        HostProcess *ours = startFirst({linkPrefix + QStringLiteral("KEPT")});
        QVERIFY(ours);
        QVERIFY2(ours->waitForOutput(testLine(QStringLiteral("KEPT")), 20000), ours->transcript().constData());
        QVERIFY2(ours->errors().contains("another user"), ours->transcript().constData());

        const std::optional<TrapSeen> seen = stopTrap(other);
        QVERIFY(seen);
        QCOMPARE(seen->bytes, 0L);
#endif
    }

    // A program that made the pipe's name before the running instance
    // listens: the instance does not add its own ends to that pipe, where
    // a later start could reach either, so clients find only that program's.
    void aPipeNameTakenFirstIsNotJoined()
    {
#ifndef Q_OS_WIN
        QSKIP("a Windows pipe name; on Linux the socket lies in a folder of this user alone");
#else
        const std::wstring path = L"\\\\.\\pipe\\" + serverPath().toStdWString();
        SECURITY_DESCRIPTOR open{};
        QVERIFY(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
        QVERIFY(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &open, FALSE};
        // One end, open to everyone, as a program waiting for our links
        // would make it.
        const HANDLE squatter = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &attributes);
        QVERIFY2(squatter != INVALID_HANDLE_VALUE, qPrintable(QString::number(GetLastError())));
        const auto closeSquatter = qScopeGuard([squatter] { CloseHandle(squatter); });

        HostProcess *first = startFirst();
        QVERIFY(first);
        const HANDLE reached
            = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY2(reached != INVALID_HANDLE_VALUE, qPrintable(QString::number(GetLastError())));
        const auto closeReached = qScopeGuard([reached] { CloseHandle(reached); });
        ULONG server = 0;
        QVERIFY(GetNamedPipeServerProcessId(reached, &server));
        QCOMPARE(server, GetCurrentProcessId());
        // That program's one end is taken; the instance added none.
        const HANDLE another
            = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD anotherError = GetLastError();
        if (another != INVALID_HANDLE_VALUE)
            CloseHandle(another);
        QVERIFY2(another == INVALID_HANDLE_VALUE, "the running instance joined the pipe of another program");
        QCOMPARE(anotherError, DWORD(ERROR_PIPE_BUSY));
#endif
    }
};

QTEST_GUILESS_MAIN(TestLinksInstanceHandOff)
#include "tst_links_instance_hand_off.moc"
