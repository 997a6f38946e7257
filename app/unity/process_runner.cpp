#include "process_runner.h"

#include "user_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>

#include <vector>

#ifdef Q_OS_WIN
#include "windows/editor_job.h"

#include <QWinEventNotifier>

#include <string>
#else
#include "off_thread.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

UserError cannotStart(const QString &program, const QString &reason)
{
    return UserError(QCoreApplication::translate("ProcessRunner", "The program %1 could not be started.").arg(program),
        QStringLiteral("Starting %1 failed: %2").arg(program, reason), UserError::Kind::Unexpected);
}

#ifdef Q_OS_WIN

// The process's end as a plain signal of our own: the notifier's signal
// carries a private tag that an awaiting coroutine cannot take.
class ExitWatch final : public QObject {
    Q_OBJECT

public:
    explicit ExitWatch(QWinEventNotifier &notifier)
    {
        connect(&notifier, &QWinEventNotifier::activated, this, &ExitWatch::ended);
    }

signals:
    void ended();
};

std::vector<std::wstring> wide(const QStringList &arguments)
{
    std::vector<std::wstring> out;
    out.reserve(size_t(arguments.size()));
    for (const QString &argument : arguments)
        out.push_back(argument.toStdWString());
    return out;
}

// Every program goes into the application's job object before it runs:
// "Close Unity" ends the job, which holds our editors and whatever they
// started, and no other Unity.exe.
class JobProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) override
    {
        const vesk::win32::StartedProcess started = start(program, arguments, workingDirectory);
        const std::unique_ptr<void, void (*)(void *)> handle(started.process, &vesk::win32::CloseProcessHandle);
        QWinEventNotifier notifier(started.process);
        ExitWatch watch(notifier);
        // Listening before the check: an end in between still arrives.
        auto ending = qCoro(&watch, &ExitWatch::ended);
        if (!vesk::win32::ProcessHasEnded(started.process))
            co_await std::move(ending);
    }

    void startDetached(QString program, QStringList arguments, QString workingDirectory) override
    {
        vesk::win32::CloseProcessHandle(start(program, arguments, workingDirectory).process);
    }

    QCoro::Task<> endStarted() override
    {
        vesk::win32::EndEditorJob();
        co_return;
    }

private:
    static vesk::win32::StartedProcess start(
        const QString &program, const QStringList &arguments, const QString &workingDirectory)
    {
        const vesk::win32::StartedProcess started
            = vesk::win32::StartInEditorJob(QDir::toNativeSeparators(program).toStdWString(), wide(arguments),
                QDir::toNativeSeparators(workingDirectory).toStdWString());
        if (!started.process)
            throw cannotStart(program, qt_error_string(int(started.error)));
        return started;
    }
};

#else

// Output nobody reads must not fill a pipe and stall the child.
void discardStreams(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// The process's state changes as a plain signal of our own. QProcess's
// state signals carry a private tag, and a queued call of an awaiting
// coroutine binds a null reference to it.
class ProcessWatch final : public QObject {
    Q_OBJECT

public:
    explicit ProcessWatch(QProcess &process)
    {
        connect(&process, &QProcess::stateChanged, this, &ProcessWatch::changed);
    }

signals:
    void changed();
};

// Every program this runner starts sits in a session of its own: the import
// run leads one, and the detached start is put in one by Qt's double fork.
// Unity's helpers (shader compilers, the package server) stay in it; ending
// the session's processes ends the editor with them and leaves the user's
// other programs alone, editors of the same name included.
struct StartedSession {
    pid_t id = 0;
    // The leader is our child, not yet collected: its id cannot have been
    // given to another process.
    bool leaderIsOurs = false;
};
using Sessions = std::vector<StartedSession>;

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

#ifdef Q_OS_LINUX
// The session of a process that has not ended; -1 for none or a zombie.
pid_t sessionOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.read(4096);
    // After the name, which is in parentheses and may hold either itself:
    // state, parent, process group, session.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 4 || fields[0] == "Z" || fields[0] == "X")
        return -1;
    bool ok = false;
    const long session = fields[3].toLong(&ok);
    return ok ? pid_t(session) : -1;
}
#endif

// Off the window's thread: it reads the process table. Gives how many
// processes and groups were signalled.
int endSessions(const Sessions &sessions)
{
    std::vector<pid_t> ours;
    const pid_t ownSession = ::getsid(0);
    const pid_t ownGroup = ::getpgrp();
    for (const StartedSession &session : sessions) {
        if (session.id <= 1 || session.id == ownSession || session.id == ownGroup)
            continue;
        // Once the leader has gone, its id stays taken while anything of the
        // session lives; a process that has the id again means the session
        // is over and the id belongs to another program now.
        if (session.leaderIsOurs || !processExists(session.id))
            ours.push_back(session.id);
    }
    int signalled = 0;
    // The editor's process group at once, then, from the process table,
    // whatever of its session has made a group of its own.
    for (const pid_t id : ours) {
        if (::kill(-id, SIGKILL) == 0)
            ++signalled;
    }
#ifdef Q_OS_LINUX
    if (ours.empty())
        return signalled;
    const pid_t self = ::getpid();
    DIR *table = ::opendir("/proc");
    if (!table)
        return signalled;
    while (const dirent *entry = ::readdir(table)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 1 || *end != '\0' || pid == self)
            continue;
        const pid_t session = sessionOf(pid_t(pid));
        if (std::find(ours.begin(), ours.end(), session) != ours.end() && ::kill(pid_t(pid), SIGKILL) == 0)
            ++signalled;
    }
    ::closedir(table);
#endif
    return signalled;
}

class QtProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) override
    {
        // Shared with the run: a replaced runner must not be touched by a
        // run still awaited.
        const std::shared_ptr<Sessions> sessions = m_sessions;
        QProcess process;
        discardStreams(process);
        process.setWorkingDirectory(workingDirectory);
        process.setProgram(program);
        process.setArguments(arguments);
        // A session of its own, which its helpers join.
        process.setChildProcessModifier([] { ::setsid(); });
        bool started = false;
        QObject::connect(&process, &QProcess::started, [&started] { started = true; });
        // Followed by its state rather than QCoro's waits: a start that fails
        // must end the wait, and a Unity import may take any time.
        ProcessWatch watch(process);
        process.start(QIODevice::ReadOnly);
        while (process.state() == QProcess::Starting) {
            auto changing = qCoro(&watch, &ProcessWatch::changed);
            co_await std::move(changing);
        }
        if (!started)
            throw cannotStart(program, process.errorString());
        const pid_t leader = pid_t(process.processId());
        sessions->push_back({leader, true});
        while (process.state() != QProcess::NotRunning) {
            auto changing = qCoro(&watch, &ProcessWatch::changed);
            co_await std::move(changing);
        }
        // Collected now: what is left of the session keeps the id taken.
        for (StartedSession &session : *sessions) {
            if (session.id == leader)
                session.leaderIsOurs = false;
        }
    }

    void startDetached(QString program, QStringList arguments, QString workingDirectory) override
    {
        QProcess process;
        discardStreams(process);
        process.setWorkingDirectory(workingDirectory);
        process.setProgram(program);
        process.setArguments(arguments);
        qint64 pid = 0;
        if (!process.startDetached(&pid))
            throw cannotStart(program, process.errorString());
        // The session Qt's double fork made; its leader, the intermediate
        // process, has already gone.
        const pid_t session = pid > 0 ? ::getsid(pid_t(pid)) : -1;
        if (session > 1 && session != ::getsid(0))
            m_sessions->push_back({session, false});
    }

    QCoro::Task<> endStarted() override
    {
        const Sessions started = *m_sessions;
        // A run still awaited keeps its entry until it has ended; the others
        // are over once signalled.
        std::erase_if(*m_sessions, [](const StartedSession &session) { return !session.leaderIsOurs; });
        auto ending = offThread([started] { return endSessions(started); });
        co_await std::move(ending);
    }

private:
    std::shared_ptr<Sessions> m_sessions = std::make_shared<Sessions>();
};

#endif

std::unique_ptr<ProcessRunner> &slot()
{
    static std::unique_ptr<ProcessRunner> runner;
    return runner;
}

} // namespace

ProcessRunner &ProcessRunner::instance()
{
    auto &runner = slot();
    if (!runner)
        runner = makeReal();
    return *runner;
}

void ProcessRunner::setInstance(std::unique_ptr<ProcessRunner> runner)
{
    slot() = std::move(runner);
}

std::unique_ptr<ProcessRunner> ProcessRunner::makeReal()
{
#ifdef Q_OS_WIN
    return std::make_unique<JobProcessRunner>();
#else
    return std::make_unique<QtProcessRunner>();
#endif
}

#include "process_runner.moc"
