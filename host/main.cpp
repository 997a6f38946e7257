#include "app_config.h"
#include "app_main.h"
#include "build_config.h"
#include "deep_link_receiver.h"
#include "global_theme.h"
#include "instance_hand_off.h"
#include "network_gate.h"
#include "platform_host.h"
#include "renderer_choice.h"
#include "scheme_registration.h"
#include "startup_timeline.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QScopeGuard>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <utility>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

const QString windowTitle = QStringLiteral("Vesk Vovaredu");
// Logical units; Qt scales them by the monitor's DPI.
constexpr QPoint windowOrigin(10, 10);
constexpr QSize windowSize(1280, 720);
// How long a later start waits for a running instance: one still coming up
// before starting on its own, one that took the link for its acknowledgement
// (a window busy starting may take seconds to read it).
constexpr int handOffDeadlineMs = 10000;
// The renderer is asked about again once the window has settled, for the
// next start.
constexpr int rendererRefreshDelayMs = 10000;

QString linkAmong(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (DeepLinkReceiver::isOurLink(argument))
            return argument;
    }
    return {};
}

// Restored if minimized; a window that was maximized comes back maximized.
void bringToFront(QWindow &window)
{
    if (!window.isVisible())
        return; // it shows itself with its first frame
    const Qt::WindowStates states = window.windowStates();
    if (states & Qt::WindowMinimized)
        window.setWindowStates(states & ~Qt::WindowMinimized);
    window.raise();
    window.requestActivate();
}

// Read with their format named: a file given to QIcon is first asked for
// its format, which loads every image plugin there is.
QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/host/icons/vesk_vovaredu_%1.png").arg(size), "png");
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    StartupTimeline::mark("main");
    // Without the program's own path: a link is never mistaken for it.
    const QStringList arguments = PlatformHost::applicationArguments(argc, argv);
    // Qt gets the program's name and nothing else: the scheme's command line
    // carries a link from anywhere, and options such as -platform or
    // -platformpluginpath in it must not reach Qt.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};

    // Run by a start of this executable to learn what this display's OpenGL
    // is, away from its own process.
    if (qEnvironmentVariableIsSet(RendererChoice::probeVariable)) {
        QGuiApplication probe(qtArgc, qtArgv);
        std::puts(qPrintable(RendererChoice::probeOpenGl()));
        return 0;
    }

    // A later start only passes its link on: no console, no window, no engine.
    InstanceHandOff handOff;
    if (!handOff.claim() && handOff.heldElsewhere()) {
        // Only for the blocking socket calls; gone before the GUI exists.
        QCoreApplication core(qtArgc, qtArgv);
        switch (handOff.handOff(linkAmong(arguments), QDeadlineTimer(handOffDeadlineMs))) {
        case InstanceHandOff::Outcome::Delivered:
            // It raises itself on the hand-off.
            PlatformHost::raiseRunningWindow(true);
            return 0;
        case InstanceHandOff::Outcome::Refused:
            PlatformHost::raiseRunningWindow(false);
            return 0;
        case InstanceHandOff::Outcome::NotResponding:
            // Another window would compete with the one that hangs; the
            // link is reported lost instead of silently dropped.
            printError(
                QStringLiteral("The running Vesk Vovaredu window is not responding; the link was not passed on."));
            return 2;
        case InstanceHandOff::Outcome::Claimed:
            break;
        case InstanceHandOff::Outcome::Unanswered:
            printError(QStringLiteral("The running Vesk Vovaredu does not answer; starting another window."));
            break;
        case InstanceHandOff::Outcome::OtherUser:
            // Not our running instance: this start is the one to show.
            printError(QStringLiteral(
                "The hand-off of Vesk Vovaredu is held by another user's program; starting another window."));
            break;
        }
    }

    PlatformHost::setUpConsole();
    PlatformHost::initialiseCom();

    QGuiApplication app(qtArgc, qtArgv);
    QGuiApplication::setApplicationName(windowTitle);
    QGuiApplication::setOrganizationName(QStringLiteral("Vesk"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::packageVersion));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The typeface is read on another core while the window is set up; a
    // start that ends early waits for it before the application goes.
    GlobalTheme::preloadFonts();
    const auto fontsFinished = qScopeGuard([] { GlobalTheme::finishPreload(); });
    StartupTimeline::mark("application");

    // Listening before anything slow keeps later starts' wait short; links
    // that arrive meanwhile wait in the receiver until the root subscribes.
    if (handOff.isClaimed() && !handOff.listen())
        printError(QStringLiteral("Links cannot be passed to this window: ") + handOff.errorString());

    QString configError;
    QStringList ignoredVariables;
    const auto config = AppConfig::load(
        QProcessEnvironment::systemEnvironment(), &configError, BuildConfig::urlOverrides, &ignoredVariables);
    if (!config) {
        printError(configError);
        return 1;
    }
    if (!ignoredVariables.isEmpty())
        printError(QStringLiteral("This build uses its own addresses; ignored: %1.").arg(ignoredVariables.join(u", ")));
    AppConfig::setCurrent(*config);

    DeepLinkReceiver *receiver = DeepLinkReceiver::instance();
    receiver->takeArguments(arguments);
    QObject::connect(&handOff, &InstanceHandOff::linkReceived, receiver, &DeepLinkReceiver::deliver);

    RendererChoice::applyBeforeWindow(QCoreApplication::applicationFilePath());
    QTimer::singleShot(rendererRefreshDelayMs, &app,
        [] { RendererChoice::refreshInBackground(QCoreApplication::applicationFilePath()); });
    StartupTimeline::mark("renderer-chosen");

    QQmlEngine engine;
    QQuickView view(&engine, nullptr);
    view.setTitle(windowTitle);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // Before the native window exists: frame scaling only applies while the
    // platform creates it.
    PlatformHost::prepareMainWindow(&view);
    view.create();
    StartupTimeline::mark("window-created");
    if (!view.handle()) {
        printError(QStringLiteral("The main window cannot be created."));
        return 1;
    }
    // Origin and size are the outer frame's, as far as the platform knows it
    // before the window is shown.
    view.setFramePosition(windowOrigin);
    view.resize(windowSize.shrunkBy(view.frameMargins()));
    PlatformHost::fitFrame(&view, QRect(windowOrigin, windowSize));
    QObject::connect(&handOff, &InstanceHandOff::raiseRequested, &view, [&view] { bringToFront(view); });

    int exitCode = 0;
    const auto fail = [&exitCode](const QString &why) {
        if (!why.isEmpty())
            printError(why);
        exitCode = 1;
        QGuiApplication::exit(1);
    };
    QObject::connect(
        &view, &QQuickWindow::sceneGraphError, &app, [&fail](QQuickWindow::SceneGraphError, const QString &message) {
            fail(message);
            PlatformHost::endAfterGraphicsFailure(1);
        });
    // Requests made while the first page is built go out after its first
    // frame: loading the network stack would otherwise delay that frame.
    NetworkGate::hold(std::chrono::seconds(1));
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app, [] { NetworkGate::open(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Once the first frame is on screen: the icon (seven images to read,
    // which the taskbar takes a moment later) and the scheme's files
    // (checked, and written when stale, which flushes the disk).
    QCoro::connect(NetworkGate::opened(), &app, [] {
        QGuiApplication::setWindowIcon(appIcon());
        registerUrlScheme();
    });
    // The window is shown only once the root is in it, so its first frame
    // is never an empty one.
    QCoro::connect(appMain(view), &app, [&](bool ok) {
        if (!ok) {
            fail({});
            return;
        }
        StartupTimeline::mark("root-created");
        view.show();
    });
    // Benchmarks and tests watch for the first rendered frame.
    const bool exitAfterFirstFrame = qEnvironmentVariableIsSet("VESK_EXIT_AFTER_FIRST_FRAME");
    if (exitAfterFirstFrame || qEnvironmentVariableIsSet("VESK_REPORT_FIRST_FRAME")) {
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &app,
            [exitAfterFirstFrame, reported = false]() mutable {
                if (std::exchange(reported, true))
                    return;
                StartupTimeline::mark("first-frame");
                std::puts("first-frame");
                std::fflush(stdout);
                if (exitAfterFirstFrame)
                    QGuiApplication::quit();
            },
            Qt::QueuedConnection);
    }
    const int loopCode = app.exec();
    handOff.stopListening();
    return exitCode != 0 ? exitCode : loopCode;
}
