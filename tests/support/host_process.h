#pragma once

// The real executable ("Vesk Vovaredu") as a child process. Every process
// made from one HostFolders shares its instance lock and hand-off server.
//
// On Linux none of them meets another test's instance or a developer's
// running one: the runtime, data, config and cache folders are its own.
//
// On Windows the lock is in the temporary folder, which is its own (TEMP,
// TMP); but the pipe's name comes from the user's SID and session, which
// every process of the user shares, and Qt's data, config and cache folders
// and settings are the user profile's known folders and registry, which no
// variable moves. Two HostFolders' instances must therefore never run at
// once, and the tests that start the executable run one at a time (under
// Wine, in the lane's throw-away prefix, which no developer's instance sees).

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
    // What the running instance of these processes listens on: on Linux
    // the socket's path in their runtime folder, on Windows the pipe's name.
    QString serverName() const;
    // The lock that decides which of them is the running instance.
    QString lockFilePath() const;
    // The user's cache folder of these processes (XDG_CACHE_HOME; Linux).
    QString cacheFolder() const;
    // The environment of a start, with `extra` ("NAME=value") on top.
    QProcessEnvironment environment(const QStringList &extra = {}) const;

private:
    // Linux: the user's runtime folder of these processes (lock and socket).
    // Windows: their temporary folder (the lock).
    QString privateFolder() const;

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
    // Starts with `programName` as the program's own argument (argv[0]; on
    // Windows the command line's first word).
    void startNamed(const QString &programName, const QStringList &arguments);
    // Until the process has printed this text, ended, or the time is up.
    bool waitForOutput(const QByteArray &text, int timeoutMs);
    // Waits for the end; the exit code, or -1 when it did not end normally in time.
    int waitForExit(int timeoutMs);
    // Ends it as a crash would: no clean-up of any kind.
    void kill();

    // Standard output and error so far, with the line ends of Windows'
    // text streams ("\r\n") read as "\n".
    QByteArray output();
    QByteArray errors();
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
