#include "screen_reader_app.h"

#include "sandbox_process.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

const QString ScreenReaderApp::name = QStringLiteral("Vesk Vovaredu");

ScreenReaderApp::ScreenReaderApp(const SandboxProcess &sandbox, QString program)
    : m_sandbox(sandbox)
    , m_program(std::move(program))
{
    for (const char *which : {"home", "data", "config", "cache", "state", "runtime", "tmp"})
        QDir().mkpath(folder(QString::fromLatin1(which)));
    // A runtime folder belongs to its user alone, or Qt will not use it.
    QFile::setPermissions(folder(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ScreenReaderApp::~ScreenReaderApp()
{
    stop();
}

QString ScreenReaderApp::missingPrerequisite() const
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("needs the X server that the test command starts");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("needs the D-Bus session with the keyring that the test command starts");
    if (!QTest::qWaitFor([] { return TopLevelWindows::displayReachable(); }, 20000))
        return QStringLiteral("the X server does not answer");
    if (!QFile::exists(m_program))
        return QStringLiteral("no executable at ") + m_program;
    // A running instance would take links over and answer in this one's place.
    if (TopLevelWindows::countViewableByTitle(name) != 0)
        return QStringLiteral("another instance is already showing");
    QString error;
    if (!Atspi::initialize(&error))
        return error;
    if (Atspi::application(name))
        return QStringLiteral("another instance is already registered for accessibility");
    return {};
}

QProcessEnvironment ScreenReaderApp::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &line : m_sandbox.environment())
        env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    env.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder(QStringLiteral("state")));
    // Its own instance lock and hand-off socket: a link started with this
    // environment reaches this instance and no other.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), folder(QStringLiteral("tmp")));
    // The test process itself runs offscreen; the application must not.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Both are the test process's own (QtTest's mark, the accessibility
    // client's setting); the application starts as a user starts it.
    env.remove(QStringLiteral("QT_QTESTLIB_RUNNING"));
    env.remove(QStringLiteral("ATSPI_NO_CACHE"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return env;
}

bool ScreenReaderApp::start(const QStringList &arguments, int timeoutMs)
{
    m_process.setProcessEnvironment(environment());
    m_process.setProgram(m_program);
    m_process.setArguments(arguments);
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    const qint64 pid = m_process.processId();
    // Asked from the first moment on, as a screen reader already running
    // would: what the application answers early must not spoil later answers.
    Atspi::waitUntil(
        [&] {
            m_tree = Atspi::application(name, pid);
            return m_tree || m_process.state() != QProcess::Running;
        },
        timeoutMs, 50);
    return bool(m_tree);
}

QByteArray ScreenReaderApp::printed()
{
    m_printed += m_process.readAllStandardOutput() + m_process.readAllStandardError();
    return m_printed;
}

int ScreenReaderApp::close(int timeoutMs)
{
    const auto window = TopLevelWindows::findByTitle(name);
    if (!window || !TopLevelWindows::requestClose(window->id) || !m_process.waitForFinished(timeoutMs))
        return -1;
    printed();
    m_tree = {};
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ScreenReaderApp::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    printed();
    m_tree = {};
}
