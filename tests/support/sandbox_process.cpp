#include "sandbox_process.h"

#include "app_config.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// Applied twice in start(), to the launch and then to the printed lines, so a silent child can
// hold a test for about 40 seconds before it is stopped.
constexpr int kStartTimeoutMs = 20000;
constexpr int kControlTimeoutMs = 10000;

} // namespace

QByteArray SandboxRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> SandboxRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

// Tells an absent header from one sent with an empty value; header() gives an empty result for
// both.
bool SandboxRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

SandboxProcess::SandboxProcess(QString executable)
    : m_executable(std::move(executable))
{
    // The sandbox's own complaints belong in the test output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that crashes must not leave a server behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

SandboxProcess::~SandboxProcess()
{
    stop();
}

bool SandboxProcess::start(const QStringList &arguments)
{
    m_lines.clear();
    m_port = 0;
    m_error.clear();
    m_shared = false;
    if (qEnvironmentVariableIsSet("VESK_SANDBOX_PORT"))
        return attachShared(arguments);
    if (m_executable.isEmpty()) {
        m_error = QStringLiteral("no sandbox executable given");
        return false;
    }
    m_process.start(m_executable, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(m_executable, m_process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray pending;
    while (m_lines.size() < 3) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("the sandbox printed %1 of its 3 lines").arg(m_lines.size());
            stop();
            return false;
        }
        m_process.waitForReadyRead(100);
        pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            m_lines.append(pending.left(end));
            pending.remove(0, end + 1);
        }
    }
    const QByteArray prefix = "VESK_SERVICE_API_URL=http://127.0.0.1:";
    bool ok = false;
    if (m_lines.first().startsWith(prefix))
        m_port = m_lines.first().mid(prefix.size()).toInt(&ok);
    if (!ok || m_port <= 0) {
        m_error = QStringLiteral("unexpected first line: %1").arg(QString::fromUtf8(m_lines.first()));
        stop();
        return false;
    }
    return true;
}

bool SandboxProcess::attachShared(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        m_error = QStringLiteral("the shared stand-in servers (VESK_SANDBOX_PORT) cannot be started with %1")
                      .arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VESK_SANDBOX_PORT", &ok);
    if (!ok || port <= 0 || port > 65535) {
        m_error = QStringLiteral("VESK_SANDBOX_PORT is not a port: %1").arg(qEnvironmentVariable("VESK_SANDBOX_PORT"));
        return false;
    }
    m_port = port;
    // The same lines the sandbox prints at its start.
    m_lines = {"VESK_SERVICE_API_URL=" + serviceUrl().toEncoded(), "VESK_VRCHAT_API_URL=" + vrchatUrl().toEncoded(),
        "VESK_THUMBNAIL_CDN_URL=" + cdnUrl().toEncoded()};
    // Each test starts from the seeded data, as it would with a server of its own.
    if (!reset()) {
        m_error = QStringLiteral("the shared stand-in servers on port %1 do not answer").arg(port);
        m_port = 0;
        return false;
    }
    m_shared = true;
    return true;
}

int SandboxProcess::stop()
{
    if (m_shared) {
        // Not ours to end; the next test resets it.
        m_shared = false;
        return 0;
    }
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (m_process.waitForFinished(10000))
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.kill();
    m_process.waitForFinished(5000);
    return -1;
}

bool SandboxProcess::isRunning() const
{
    return m_shared || m_process.state() == QProcess::Running;
}

QUrl SandboxProcess::serviceUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl SandboxProcess::vrchatUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/1").arg(m_port));
}

QUrl SandboxProcess::cdnUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/cdn").arg(m_port));
}

QStringList SandboxProcess::environment() const
{
    // The printed lines already have the form NAME=value, so they are passed on unchanged; before
    // start() the list is empty.
    QStringList entries;
    for (const auto &line : m_lines)
        entries.append(QString::fromUtf8(line));
    return entries;
}

// Gives nothing when the connection, the write or the answer's head fails. An HTTP error status is
// still an answer, so callers check the status themselves.
std::optional<SandboxProcess::Answer> SandboxProcess::control(
    const QByteArray &method, const QByteArray &path, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
    if (!socket.waitForConnected(kControlTimeoutMs))
        return std::nullopt;
    // "Connection: close" is what ends the read loop below: the answer is complete when the server
    // closes, and its own length header is not looked at.
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request
        += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    if (!socket.waitForBytesWritten(kControlTimeoutMs))
        return std::nullopt;
    QByteArray raw;
    const QDeadlineTimer deadline(kControlTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        raw += socket.readAll();
    }
    // If the server answered and closed before the loop began, the loop never ran and the data is
    // still buffered.
    raw += socket.readAll();
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.1 ") || headEnd < 0)
        return std::nullopt;
    Answer answer;
    // In "HTTP/1.1 200 OK" the checked prefix takes 9 characters, so the status is the 3 from
    // index 9. The body starts after the 4 bytes of the blank line.
    answer.status = raw.mid(9, 3).toInt();
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

// An empty list also stands for a failed control call, so it does not prove by itself that nothing
// was sent. A malformed log throws.
QList<SandboxRequest> SandboxProcess::requests()
{
    QList<SandboxRequest> list;
    const auto answer = control("GET", "/__sandbox/requests");
    if (!answer || answer->status != 200)
        return list;
    const auto log = nlohmann::ordered_json::parse(answer->body.toStdString());
    for (const auto &entry : log) {
        SandboxRequest request;
        request.seq = entry.at("seq").get<qint64>();
        request.method = QByteArray::fromStdString(entry.at("method").get<std::string>());
        request.target = QByteArray::fromStdString(entry.at("target").get<std::string>());
        request.path = QString::fromStdString(entry.at("path").get<std::string>());
        for (const auto &pair : entry.at("headers")) {
            request.headers.append({QByteArray::fromStdString(pair.at(0).get<std::string>()),
                QByteArray::fromStdString(pair.at(1).get<std::string>())});
        }
        // Base64 carries bodies of arbitrary bytes through JSON, whose strings must be valid
        // Unicode.
        request.body = QByteArray::fromBase64(QByteArray::fromStdString(entry.at("body_base64").get<std::string>()));
        list.append(request);
    }
    return list;
}

bool SandboxProcess::clearRequests()
{
    const auto answer = control("DELETE", "/__sandbox/requests");
    return answer && answer->status == 200;
}

bool SandboxProcess::addFault(const nlohmann::ordered_json &fault)
{
    const auto answer = control("POST", "/__sandbox/faults", QByteArray::fromStdString(fault.dump()));
    return answer && answer->status == 200;
}

bool SandboxProcess::clearFaults()
{
    const auto answer = control("DELETE", "/__sandbox/faults");
    return answer && answer->status == 200;
}

bool SandboxProcess::reset()
{
    const auto answer = control("POST", "/__sandbox/reset");
    return answer && answer->status == 200;
}

// Gives null when the call failed. With exceptions turned off, a body that is not JSON comes back
// as a discarded value, to be tested with is_discarded().
nlohmann::ordered_json SandboxProcess::state()
{
    const auto answer = control("GET", "/__sandbox/state");
    if (!answer || answer->status != 200)
        return nullptr;
    return nlohmann::ordered_json::parse(answer->body.toStdString(), nullptr, false);
}

// Starts from a default AppConfig and not from the current one, so settings changed earlier are
// not carried over. Call it after start(), once the port is known.
void SandboxProcess::useForApplication() const
{
    AppConfig config;
    config.serviceApiUrl = serviceUrl();
    config.vrchatApiUrl = vrchatUrl();
    config.thumbnailCdnUrl = cdnUrl();
    AppConfig::setCurrent(config);
}

QList<SandboxRequest> SandboxProcess::requestsUnder(QStringView prefix)
{
    QList<SandboxRequest> out;
    for (const auto &request : requests())
        if (request.path.startsWith(prefix))
            out << request;
    return out;
}
