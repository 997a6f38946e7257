#pragma once

#include "atspi_client.h"
#include "host_process.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SandboxProcess;

// The real executable ("Vesk Vovaredu") started as a user starts it, on the
// test command's X server, and read and driven over AT-SPI as a screen
// reader would. Every folder it may write to (home, data, config, cache,
// state, runtime, temporary) is its own, so no other instance or test meets
// it and a test can look at all it left; it talks to the stand-in servers.
class ScreenReaderApp {
public:
    static const QString name;
    static QString executable() { return HostProcess::executable(); }

    explicit ScreenReaderApp(const SandboxProcess &sandbox, QString program = executable());
    ~ScreenReaderApp();
    ScreenReaderApp(const ScreenReaderApp &) = delete;
    ScreenReaderApp &operator=(const ScreenReaderApp &) = delete;

    // What the test's surroundings lack (the X server, the D-Bus session,
    // the accessibility bus, the executable) or an instance already running;
    // empty when all is ready.
    QString missingPrerequisite() const;

    // The folder holding all of the run's folders, and one of them by name.
    QString rootFolder() const { return m_root.path(); }
    QString folder(const QString &which) const { return m_root.filePath(which); }
    QProcessEnvironment environment() const;

    // Starts the executable; true once it is on the accessibility bus.
    bool start(const QStringList &arguments = {}, int timeoutMs = 90000);
    // Its accessibility tree; null before start() or after it ended.
    Atspi::Node tree() const { return m_tree; }
    QProcess &process() { return m_process; }
    // All it wrote to standard output and error so far.
    QByteArray printed();
    // Closes the window as its close button does; the exit code, or -1 when
    // it did not end normally in time.
    int close(int timeoutMs = 20000);
    // Ends it if it still runs: asked first, then forced.
    void stop();

private:
    const SandboxProcess &m_sandbox;
    QString m_program;
    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_printed;
    Atspi::Node m_tree;
};
