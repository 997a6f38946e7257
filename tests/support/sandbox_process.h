#pragma once

// Starts the local stand-in servers (sandbox/vesk_sandbox) as a child
// process on a free loopback port, and talks to its control paths: the log
// of received requests, faults, reset and the state dump.
//
// Every test binary depends on vesk_sandbox (tests/CMakeLists.txt), so the
// sandbox is built first. Where the sandbox cannot be built (the Windows
// build, whose tests run under Wine), one sandbox running natively serves
// every test: VESK_SANDBOX_PORT names its port, and start() attaches to it
// and resets it instead of starting a process. The control calls block on a socket of their own
// and never run an event loop, so they cannot reorder the test's own work.

#include "../../sandbox/demo_data.h" // the seeded demo ids, names and codes

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

// One request as the sandbox received it.
struct SandboxRequest {
    qint64 seq = 0;
    QByteArray method;
    QByteArray target; // the raw request-target, undecoded, query included
    QString path; // the decoded path
    QList<QPair<QByteArray, QByteArray>> headers; // received order and letter case
    QByteArray body;

    // First value of a header, compared without letter case; empty if absent.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

class SandboxProcess {
public:
    explicit SandboxProcess(QString executable = defaultExecutable());
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess &) = delete;
    SandboxProcess &operator=(const SandboxProcess &) = delete;

    // Starts the sandbox with --port 0 (plus `arguments`) and waits for its
    // three address lines. False, with errorString(), when it did not come up.
    bool start(const QStringList &arguments = {});
    // SIGTERM and wait; gives the exit code, or -1 when it had to be killed.
    int stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    int port() const { return m_port; }
    QUrl serviceUrl() const; // http://127.0.0.1:<port>
    QUrl vrchatUrl() const; // http://127.0.0.1:<port>/api/1
    QUrl cdnUrl() const; // http://127.0.0.1:<port>/cdn
    // The lines printed at start, without line ends.
    QList<QByteArray> printedLines() const { return m_lines; }
    // The three VESK_*_URL settings as environment entries, for a child
    // process of the application under test.
    QStringList environment() const;
    // Points this process's request helpers at the sandbox.
    void useForApplication() const;

    // Every request received since the last clear, oldest first (control
    // requests are never logged).
    QList<SandboxRequest> requests();
    // Those whose decoded path starts with `prefix`, in order.
    QList<SandboxRequest> requestsUnder(QStringView prefix);
    bool clearRequests();
    // Installs a fault: {"method","target","match","status","body",
    // "content_type","headers","drop","times"}; see sandbox/README.md.
    bool addFault(const nlohmann::ordered_json &fault);
    bool clearFaults();
    // The seeded data back, the log and the faults cleared.
    bool reset();
    nlohmann::ordered_json state();

    // The sandbox of this build: every test binary is compiled with
    // VESK_BINARY_DIR (see tests/CMakeLists.txt).
    static QString defaultExecutable()
    {
#ifdef VESK_BINARY_DIR
#ifdef Q_OS_WIN
        return QString(); // only the shared one (VESK_SANDBOX_PORT)
#else
        return QStringLiteral(VESK_BINARY_DIR "/sandbox/vesk_sandbox");
#endif
#else
        return QString();
#endif
    }

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    std::optional<Answer> control(const QByteArray &method, const QByteArray &path, const QByteArray &body = {});
    bool attachShared(const QStringList &arguments);

    QString m_executable;
    QProcess m_process;
    QList<QByteArray> m_lines;
    QString m_error;
    int m_port = 0;
    bool m_shared = false;
};
