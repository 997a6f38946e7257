// What the window costs while nothing happens and while a page waits with
// its indicator turning: the processor time of the whole process (every
// thread) per second of wall time, on the OpenGL renderer and on the
// software renderer. The discovery page waits on a held-back answer of the
// stand-in servers. Needs a display (xvfb-run).
//
//   bench_waiting_cpu [seconds=10]
#include "app_fixture.h"
#include "sandbox_process.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

const char childVariable[] = "VESK_BENCH_WAITING_CHILD";

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Share of one core used over `seconds` while the event loop runs.
double coreShare(int seconds)
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    QTest::qWait(seconds * 1000);
    return (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

QString apiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL:
        return QStringLiteral("OpenGL");
    default:
        return QStringLiteral("API %1").arg(int(api));
    }
}

int measure(int seconds)
{
    SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the stand-in servers did not start: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.useForApplication();
    AppFixture fixture;
    if (!fixture.start())
        return 1;
    QTest::qWait(1000); // the first frames and the start-up restore
    const double rest = coreShare(seconds);

    if (!sandbox.addFault({{"method", "GET"}, {"target", "/discover"}, {"match", "prefix"}, {"stall_ms", 600000},
            {"status", 503}, {"body", "[]"}, {"times", 1000}})) {
        std::fprintf(stderr, "the held-back answer could not be installed\n");
        return 1;
    }
    QQuickItem *rail = fixture.find(QStringLiteral("navigationRail"));
    fixture.click(AppFixture::findByAccessibleName(rail, QStringLiteral("Discovery")));
    QTest::qWait(1000); // the page's entrance is over; only the indicator moves
    QQuickItem *indicator = fixture.findInWindow(QStringLiteral("Loading"));
    if (!indicator || !AppFixture::shown(indicator)) {
        std::fprintf(stderr, "the discovery page shows no turning indicator\n");
        return 1;
    }
    const double waiting = coreShare(seconds);
    std::printf("%-9s renderer: at rest %5.1f %% of a core, waiting %5.1f %% of a core (%d s each)\n",
        qPrintable(apiName(fixture.view().rendererInterface()->graphicsApi())), rest * 100, waiting * 100, seconds);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsSet(childVariable)) {
        QGuiApplication app(argc, argv);
        return measure(seconds);
    }
    // Each renderer in a process of its own: the choice is made once per
    // process, before the first window.
    int status = 0;
    for (const char *backend : {"", "software"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        if (*backend)
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QString::fromLatin1(backend));
        else
            env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::number(seconds)});
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
