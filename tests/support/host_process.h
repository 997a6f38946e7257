#pragma once

// The real executable ("Vesk Vovaredu") as a child process. Every process
// made from one HostFolders shares its instance lock and hand-off server, and
// none of them meets another test's instance or a developer's running one:
// the runtime, data, config and cache folders are its own.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class HostFolders {
public:
    HostFolders();
    bool isValid() const { return m_valid; }
    // The user's runtime folder of these processes: their lock and socket.
    QString runtimeDir() const;
    // The session these processes run in (XDG_SESSION_ID).
    static QString session() { return QStringLiteral("t7"); }
    // The environment of a start, with `extra` ("NAME=value") on top.
    QProcessEnvironment environment(const QStringList &extra = {}) const;

private:
    QTemporaryDir m_root;
    bool m_valid = false;
};

class HostProcess {
public:
    explicit HostProcess(
        const HostFolders &folders, const QStringList &extraEnvironment = {}, QString program = executable());
    ~HostProcess();
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    // The executable of this build: every test binary is compiled with
    // VESK_HOST_EXECUTABLE (see tests/CMakeLists.txt).
    static QString executable()
    {
#ifdef VESK_HOST_EXECUTABLE
        return QStringLiteral(VESK_HOST_EXECUTABLE);
#else
        return QString();
#endif
    }

    void start(const QStringList &arguments);
    // Starts with `programName` as the program's own argument (argv[0]).
    void startNamed(const QString &programName, const QStringList &arguments);
    // Until the process has printed this text, ended, or the time is up.
    bool waitForOutput(const QByteArray &text, int timeoutMs);
    // Waits for the end; the exit code, or -1 when it did not end normally in time.
    int waitForExit(int timeoutMs);
    // Ends it as a crash would: no clean-up of any kind.
    void kill();

    QByteArray output(); // standard output so far
    QByteArray errors(); // standard error so far
    // Both, for a failure message.
    QByteArray transcript();
    qint64 pid() const
    {
        return m_process.processId();
    }
    bool isRunning() const
    {
        return m_process.state() != QProcess::NotRunning;
    }

private:
    void collect();

    QString m_program;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};
