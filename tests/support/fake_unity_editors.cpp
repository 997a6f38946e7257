#include "fake_unity_editors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace {

// Ends one stand-in at once, as the force-close would; false when it was gone.
bool killProcess(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    const bool ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#endif
}

} // namespace

bool FakeUnityEditors::isRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // A killed process whose parent has not collected it yet is a zombie:
    // it has ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(4096);
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd > 0 && nameEnd + 2 < line.size() && line.at(nameEnd + 2) != 'Z' && line.at(nameEnd + 2) != 'X';
#endif
}

FakeUnityEditors::FakeUnityEditors(QString standIn)
    : m_standIn(std::move(standIn))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("editors"));
    QDir(m_dir.path()).mkpath(QStringLiteral("projects"));
    qputenv("VESK_FAKE_UNITY_RECORD", QFile::encodeName(m_dir.filePath(QStringLiteral("record.jsonl"))));
}

FakeUnityEditors::~FakeUnityEditors()
{
    // Runs before m_dir is destroyed, while the record with the process ids can still be read.
    killAll();
    qunsetenv("VESK_FAKE_UNITY_RECORD");
}

QString FakeUnityEditors::folder() const
{
    return m_dir.filePath(QStringLiteral("editors"));
}

QString FakeUnityEditors::install(const QString &version)
{
    const QString editorFolder = folder() + QLatin1Char('/') + version + QStringLiteral("/Editor");
#ifdef Q_OS_WIN
    const QString program = editorFolder + QStringLiteral("/Unity.exe");
#else
    const QString program = editorFolder + QStringLiteral("/Unity");
#endif
    if (!QDir().mkpath(editorFolder) || !QFile::copy(m_standIn, program))
        return {};
    QFile::setPermissions(program, QFile::permissions(m_standIn) | QFile::ExeOwner);
    return program;
}

QString FakeUnityEditors::makeProject(const QString &name)
{
    const QString project = m_dir.filePath(QStringLiteral("projects/") + name);
    QDir().mkpath(project);
    return project;
}

QList<QJsonObject> FakeUnityEditors::records() const
{
    QFile file(m_dir.filePath(QStringLiteral("record.jsonl")));
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Each line ends in a newline, so splitting leaves an empty last piece: two entries give
        // three pieces.
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QJsonObject> FakeUnityEditors::starts() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : records()) {
        if (entry.contains(QStringLiteral("arguments")))
            found.append(entry);
    }
    return found;
}

QList<QJsonObject> FakeUnityEditors::children() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : records()) {
        if (entry.contains(QStringLiteral("childOf")))
            found.append(entry);
    }
    return found;
}

int FakeUnityEditors::killAll() const
{
    int signalled = 0;
    for (const QJsonObject &entry : starts() + children()) {
        const qint64 pid = entry.value(QStringLiteral("pid")).toInteger();
        if (pid > 0 && killProcess(pid))
            ++signalled;
    }
    return signalled;
}
