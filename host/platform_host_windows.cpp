#include "platform_host.h"

#include "com_apartment.h"
#include "command_line.h"
#include "console.h"
#include "frame_placement.h"
#include "instance_window.h"
#include "non_client_scaling.h"
#include "title_bar_theme.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <cstdio>

namespace PlatformHost {

namespace {

constexpr wchar_t kWindowTitle[] = L"Vesk Vovaredu";

// The window classes Qt registers for a top-level window with an icon: "Qt",
// the Qt library's version digits, "d" for a debug Qt, its namespace, then
// "QWindow", "OwnDC" when it renders with OpenGL, and "Icon". The running
// instance uses the same Qt library, so the name is known without its help.
QStringList mainWindowClassNames()
{
    QString prefix = QStringLiteral("Qt") + QString::fromLatin1(qVersion()).remove(QLatin1Char('.'));
    if (QLibraryInfo::isDebugBuild())
        prefix += QLatin1Char('d');
#ifdef QT_NAMESPACE
#define VESK_STRINGIFY_INNER(name) #name
#define VESK_STRINGIFY(name) VESK_STRINGIFY_INNER(name)
    prefix += QStringLiteral(VESK_STRINGIFY(QT_NAMESPACE));
#undef VESK_STRINGIFY
#undef VESK_STRINGIFY_INNER
#endif
    return {prefix + QStringLiteral("QWindowIcon"), prefix + QStringLiteral("QWindowOwnDCIcon")};
}

HWND nativeWindow(const QWindow *window)
{
    return window && window->handle() ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

// Sees every message Qt's windows receive, before Qt handles it.
class MainWindowMessages : public QAbstractNativeEventFilter {
public:
    explicit MainWindowMessages(QWindow *window)
        : m_window(window)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_NCCREATE) {
            // Frames of top-level windows scale with the monitor; this only
            // takes effect while the window is being created.
            const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(msg->lParam);
            if (creation && !(creation->style & WS_CHILD))
                vesk::win32::EnableNonClientScaling(msg->hwnd);
        } else if (vesk::win32::IsThemeChangeMessage(msg->message, msg->wParam, msg->lParam)
            && msg->hwnd == nativeWindow(m_window)) {
            vesk::win32::ApplyTitleBarTheme(msg->hwnd);
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

// Themes the title bar as soon as the native window exists.
class SurfaceWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated) {
            if (HWND window = nativeWindow(qobject_cast<QWindow *>(watched)))
                vesk::win32::ApplyTitleBarTheme(window);
        }
        return false;
    }
};

} // namespace

void setUpConsole()
{
    vesk::win32::SetUpConsole();
}

void initialiseCom()
{
    // Left when the process ends, after the window and Qt are gone.
    static vesk::win32::ComApartment apartment;
}

QStringList applicationArguments(int, char **)
{
    // argv is in the ANSI code page and loses what it cannot represent; the
    // wide command line has every argument as typed.
    QStringList arguments;
    for (const std::string &argument : vesk::win32::AppArgumentsFromCommandLine())
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

void raiseRunningWindow(bool restoresItself)
{
    for (const QString &windowClass : mainWindowClassNames()) {
        const auto *name = reinterpret_cast<const wchar_t *>(windowClass.utf16());
        HWND window = vesk::win32::FindInstanceWindow(name, kWindowTitle);
        if (!window)
            continue;
        if (restoresItself)
            vesk::win32::GiveInstanceWindowTheForeground(window);
        else
            vesk::win32::BringInstanceWindowForward(window);
        return;
    }
}

void prepareMainWindow(QWindow *window)
{
    if (!window)
        return;
    // Both live as long as the window; the application object must exist.
    auto *messages = new MainWindowMessages(window);
    QCoreApplication::instance()->installNativeEventFilter(messages);
    QObject::connect(window, &QObject::destroyed, [messages] {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(messages);
        delete messages;
    });
    window->installEventFilter(new SurfaceWatcher(window));
    if (HWND native = nativeWindow(window))
        vesk::win32::ApplyTitleBarTheme(native);
}

void endAfterGraphicsFailure(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Not ExitProcess: its DLL notifications would wait on the faulted thread.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
}

void fitFrame(QWindow *window, const QRect &frame)
{
    HWND native = nativeWindow(window);
    if (!native)
        return;
    // Device pixels as Qt maps logical ones (the screen's origin at 0,0).
    const qreal ratio = window->devicePixelRatio();
    const int left = qRound(frame.x() * ratio);
    const int top = qRound(frame.y() * ratio);
    const RECT device{left, top, left + qRound(frame.width() * ratio), top + qRound(frame.height() * ratio)};
    vesk::win32::PlaceFrameWhereNotComposed(native, device);
}

} // namespace PlatformHost
