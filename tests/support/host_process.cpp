#include "host_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>

#include <vector>
#else
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The user's SID as text, read here rather than taken from the executable's
// own code, so that a wrong name there shows.
QString userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    QString text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    LPWSTR sid = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
        text = QString::fromWCharArray(sid);
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

QString baseName()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral("VeskVovaredu-%1-%2").arg(userSid()).arg(session);
}
#else
// The session these processes run in (XDG_SESSION_ID).
const QString session = QStringLiteral("t7");

QString baseName()
{
    return QStringLiteral("vesk-vovaredu-%1-%2").arg(::getuid()).arg(session);
}
#endif

} // namespace

HostFolders::HostFolders()
{
    m_valid = m_root.isValid()
        && QDir(m_root.path()).mkpath(QStringLiteral("run"))
#ifndef Q_OS_WIN
        // A runtime folder belongs to its user alone, or Qt will not use it.
        && QFile::setPermissions(privateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
#endif
        ;
}

QString HostFolders::privateFolder() const
{
    return m_root.filePath(QStringLiteral("run"));
}

QString HostFolders::serverName() const
{
#ifdef Q_OS_WIN
    return baseName();
#else
    return QDir(privateFolder()).filePath(baseName());
#endif
}

QString HostFolders::lockFilePath() const
{
    return QDir(privateFolder()).filePath(baseName() + QStringLiteral(".lock"));
}

QString HostFolders::cacheFolder() const
{
    return m_root.filePath(QStringLiteral("cache"));
}

QProcessEnvironment HostFolders::environment(const QStringList &extra) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
    // GetTempPath reads TMP first, then TEMP.
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(privateFolder()));
    env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(privateFolder()));
#else
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateFolder());
    env.insert(QStringLiteral("XDG_SESSION_ID"), session);
    // The scheme registration writes the user's XDG files; keep them here.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder());
#endif
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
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
#ifdef Q_OS_WIN
    // The program's own argument is the command line's first word, which
    // Windows does not need to find the executable when it is named apart.
    const auto program = std::make_shared<std::wstring>(
        QDir::toNativeSeparators(QFileInfo(m_program).absoluteFilePath()).toStdWString());
    const auto commandLine = std::make_shared<std::wstring>();
    const std::wstring name = programName.toStdWString();
    m_process.setCreateProcessArgumentsModifier([program, commandLine, name](QProcess::CreateProcessArguments *args) {
        // Qt's command line starts with the program in quotes (a path holds
        // none); the arguments after it stay as Qt quoted them.
        const std::wstring line(args->arguments);
        const size_t programEnd = line.find(L'"', 1);
        *commandLine = L'"' + name + L'"' + (programEnd == std::wstring::npos ? L"" : line.substr(programEnd + 1));
        args->applicationName = program->c_str();
        args->arguments = commandLine->data();
    });
    m_process.start(m_program, arguments);
    m_process.waitForStarted();
    m_process.setCreateProcessArgumentsModifier({});
#else
    // The shell replaces itself with the program, so this is the program's
    // own process with the chosen name in its argv[0].
    QStringList shellArguments{QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$@\""), programName, m_program};
    shellArguments += arguments;
    m_process.start(QStringLiteral("/bin/bash"), shellArguments);
    m_process.waitForStarted();
#endif
}

void HostProcess::collect()
{
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
#ifdef Q_OS_WIN
    // A "\r" at the very end stays until its "\n" arrives.
    m_output.replace("\r\n", "\n");
    m_errors.replace("\r\n", "\n");
#endif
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
