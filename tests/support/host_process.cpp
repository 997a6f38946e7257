/*
 * Starts a program inside a private set of user folders and gathers what it prints. HostFolders
 * must be valid first and outlive the processes, since its temporary folder goes with it.
 * HostProcess copies the environment when constructed and moves new output into its own buffers
 * whenever it is asked or waits.
 */
#include "host_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

HostFolders::HostFolders()
{
    // The order matters: the folder has to exist before its permissions can be set, and && stops
    // at the first failure.
    m_valid = m_root.isValid()
        && QDir(m_root.path()).mkpath(QStringLiteral("run"))
        // A runtime folder belongs to its user alone, or Qt will not use it.
        && QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString HostFolders::runtimeDir() const
{
    return m_root.filePath(QStringLiteral("run"));
}

QProcessEnvironment HostFolders::environment(const QStringList &extra) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("XDG_SESSION_ID"), session());
    // The scheme registration writes the user's XDG files; keep them here.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Applied last, so an extra entry can override anything above, even bring back
    // QT_QPA_PLATFORM. The first equals sign splits it: "A=b=c" sets A to "b=c". Entries without a
    // name or without an equals sign are ignored.
    for (const QString &entry : extra) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals > 0)
            env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return env;
}

HostProcess::HostProcess(const HostFolders &folders, const QStringList &extraEnvironment, QString program)
    : m_program(std::move(program))
{
    m_process.setProcessEnvironment(folders.environment(extraEnvironment));
}

HostProcess::~HostProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void HostProcess::start(const QStringList &arguments)
{
    m_process.start(m_program, arguments);
    m_process.waitForStarted();
}

void HostProcess::startNamed(const QString &programName, const QStringList &arguments)
{
    // The shell replaces itself with the program, so this is the program's
    // own process with the chosen name in its argv[0].
    QStringList shellArguments{QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$@\""), programName, m_program};
    shellArguments += arguments;
    m_process.start(QStringLiteral("/bin/bash"), shellArguments);
    m_process.waitForStarted();
}

void HostProcess::collect()
{
    // Reading empties QProcess's buffers, so the pieces are appended and earlier output stays
    // searchable.
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
}

bool HostProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Collected before the checks below, so text printed just before the process ended is
        // still found.
        collect();
        if (m_output.contains(text))
            return true;
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Waits in slices of 1 to 50 ms: with 400 ms left it waits up to 50, with 20 left up to
        // 20.
        m_process.waitForReadyRead(int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

int HostProcess::waitForExit(int timeoutMs)
{
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    if (!ended || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

void HostProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
    collect();
}

QByteArray HostProcess::output()
{
    collect();
    return m_output;
}

QByteArray HostProcess::errors()
{
    collect();
    return m_errors;
}

QByteArray HostProcess::transcript()
{
    collect();
    return "stdout:\n" + m_output + "\nstderr:\n" + m_errors;
}
