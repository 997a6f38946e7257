#include "top_level_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

XErrorHandler previousErrorHandler = nullptr;

// The application's windows come and go while a test looks at them: an
// error about a window that is gone means it is not there any more, not
// that the test must end (Xlib's own handler ends the process).
int ignoreGoneWindows(Display *connection, XErrorEvent *error)
{
    if (error->error_code == BadWindow)
        return 0;
    return previousErrorHandler ? previousErrorHandler(connection, error) : 0;
}

// One connection for the whole test process. Xvfb resets itself whenever
// its last client disconnects, and a program that connects during such a
// reset is refused; keeping this connection open prevents that.
Display *display()
{
    static Display *shared = nullptr;
    if (!shared) {
        shared = XOpenDisplay(nullptr);
        if (shared)
            previousErrorHandler = XSetErrorHandler(ignoreGoneWindows);
    }
    return shared;
}

QString titleOf(Display *display, ::Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString title = QString::fromLocal8Bit(name);
        XFree(name);
        return title;
    }
    return {};
}

void collect(Display *display, ::Window window, const QString &title, QList<::Window> &found)
{
    if (titleOf(display, window) == title)
        found.append(window);
    ::Window root = 0, parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect(display, children[i], title, found);
    if (children)
        XFree(children);
}

// The ancestor of the window that is a child of the root.
::Window topLevelOf(Display *display, ::Window window)
{
    for (;;) {
        ::Window root = 0, parent = 0;
        ::Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

} // namespace

namespace TopLevelWindows {

bool displayReachable()
{
    return display() != nullptr;
}

std::optional<Window> findByTitle(const QString &title)
{
    Display *connection = display();
    if (!connection)
        return std::nullopt;
    QList<::Window> found;
    collect(connection, DefaultRootWindow(connection), title, found);
    std::optional<Window> best;
    for (const ::Window candidate : found) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, candidate, &attributes))
            continue;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(connection, candidate, DefaultRootWindow(connection), 0, 0, &x, &y, &child);
        Window window;
        window.id = candidate;
        window.x = x;
        window.y = y;
        window.width = attributes.width;
        window.height = attributes.height;
        window.client = QRect(x, y, attributes.width, attributes.height);
        window.viewable = attributes.map_state == IsViewable;
        // A toolkit's hidden helper windows (a 1 by 1 group leader) may
        // carry the title too: the shown window wins, then the largest.
        if (!best || (window.viewable && !best->viewable)
            || (window.viewable == best->viewable && window.width * window.height > best->width * best->height))
            best = window;
    }
    return best;
}

int countViewableByTitle(const QString &title)
{
    Display *connection = display();
    if (!connection)
        return 0;
    QList<::Window> found;
    collect(connection, DefaultRootWindow(connection), title, found);
    return int(std::count_if(found.begin(), found.end(), [connection](::Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable;
    }));
}

bool requestClose(WindowId window)
{
    Display *connection = display();
    if (!connection)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
    XFlush(connection);
    return sent;
}

} // namespace TopLevelWindows

namespace TopLevelWindows {

QImage grabScreen(const QRect &area)
{
    Display *connection = display();
    if (!connection)
        return {};
    const int screen = DefaultScreen(connection);
    // Outside the root the server answers with an error, which ends the process.
    const QRect part = area & QRect(0, 0, DisplayWidth(connection, screen), DisplayHeight(connection, screen));
    if (part.isEmpty())
        return {};
    XImage *image = XGetImage(connection, DefaultRootWindow(connection), part.x(), part.y(), unsigned(part.width()),
        unsigned(part.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(part.size(), QImage::Format_RGB32);
    for (int row = 0; row < part.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(row));
        for (int column = 0; column < part.width(); ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            line[column] = qRgb(int((pixel & image->red_mask) >> 16), int((pixel & image->green_mask) >> 8),
                int(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

WindowId createPlainWindow(const QRect &area, QRgb colour)
{
    Display *connection = display();
    if (!connection)
        return 0;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = colour & 0xffffffu;
    const ::Window window = XCreateWindow(connection, DefaultRootWindow(connection), area.x(), area.y(),
        unsigned(area.width()), unsigned(area.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection, window);
    XSync(connection, False);
    return window;
}

void destroyWindow(WindowId window)
{
    if (Display *connection = display()) {
        XDestroyWindow(connection, window);
        XSync(connection, False);
    }
}

bool isAbove(WindowId upper, WindowId lower)
{
    Display *connection = display();
    if (!connection)
        return false;
    const ::Window upperTop = topLevelOf(connection, upper);
    const ::Window lowerTop = topLevelOf(connection, lower);
    ::Window root = 0, parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count))
        return false;
    // Children come bottom first.
    int upperIndex = -1, lowerIndex = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == upperTop)
            upperIndex = int(i);
        if (children[i] == lowerTop)
            lowerIndex = int(i);
    }
    if (children)
        XFree(children);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

void resize(WindowId window, int width, int height)
{
    Display *connection = display();
    if (!connection)
        return;
    XResizeWindow(connection, window, unsigned(width), unsigned(height));
    XSync(connection, False);
}

void maximize(WindowId window)
{
    Display *connection = display();
    if (!connection)
        return;
    const Atom states[2] = {XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT", False),
        XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XChangeProperty(connection, window, XInternAtom(connection, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char *>(states), 2);
    XSync(connection, False);
}

void minimize(WindowId window)
{
    Display *connection = display();
    if (!connection)
        return;
    const Atom wmState = XInternAtom(connection, "WM_STATE", False);
    const long state[2] = {IconicState, None};
    XUnmapWindow(connection, window);
    XChangeProperty(
        connection, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(state), 2);
    XSync(connection, False);
}

QList<QImage> icons(WindowId window)
{
    Display *connection = display();
    if (!connection)
        return {};
    const Atom netWmIcon = XInternAtom(connection, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QList<QImage> images;
    if (XGetWindowProperty(
            connection, window, netWmIcon, 0, 1 << 24, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return images;
    // Format 32 arrives as longs: width, height, then ARGB pixels, per image.
    const auto *values = reinterpret_cast<const unsigned long *>(data);
    unsigned long at = 0;
    while (at + 2 <= count) {
        const unsigned long width = values[at], height = values[at + 1];
        at += 2;
        if (width == 0 || height == 0 || at + width * height > count)
            break;
        QImage image(int(width), int(height), QImage::Format_ARGB32);
        for (unsigned long i = 0; i < width * height; ++i)
            image.setPixel(int(i % width), int(i / width), QRgb(values[at + i] & 0xffffffffu));
        images.append(image);
        at += width * height;
    }
    XFree(data);
    return images;
}

} // namespace TopLevelWindows

namespace TopLevelWindows {

namespace {

// The display, when it takes XTest's fake input; null otherwise.
Display *xtest()
{
    Display *connection = display();
    int event = 0, error = 0, major = 0, minor = 0;
    return connection && XTestQueryExtension(connection, &event, &error, &major, &minor) ? connection : nullptr;
}

struct Keystroke {
    KeyCode code;
    bool shift;
};

// Gives the window the keyboard focus (unless it has it: setting it again
// would send a focus-out and -in) and presses the keys in order.
bool press(Display *connection, WindowId window, const std::vector<Keystroke> &keys)
{
    const KeyCode shiftCode = XKeysymToKeycode(connection, XK_Shift_L);
    if (!shiftCode)
        return false;
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(connection, &focused, &revert);
    if (focused != window) {
        XSetInputFocus(connection, window, RevertToParent, CurrentTime);
        XSync(connection, False);
    }
    for (const Keystroke &key : keys) {
        if (key.shift)
            XTestFakeKeyEvent(connection, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(connection, key.code, True, CurrentTime);
        XTestFakeKeyEvent(connection, key.code, False, CurrentTime);
        if (key.shift)
            XTestFakeKeyEvent(connection, shiftCode, False, CurrentTime);
    }
    XSync(connection, False);
    return true;
}

} // namespace

bool typeKey(WindowId window, const QString &key, bool shift)
{
    Display *connection = xtest();
    if (!connection)
        return false;
    const KeySym symbol = XStringToKeysym(key.toLatin1().constData());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(connection, symbol);
    return code && press(connection, window, {{code, shift}});
}

bool click(const QPoint &point)
{
    Display *connection = xtest();
    if (!connection)
        return false;
    XTestFakeMotionEvent(connection, -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    return true;
}

bool typeText(WindowId window, const QString &text)
{
    Display *connection = xtest();
    if (!connection)
        return false;
    std::vector<Keystroke> keys;
    for (const QChar c : text) {
        // Latin-1 keysyms are their characters' code points.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
        const KeySym symbol = c.unicode();
        const KeyCode code = XKeysymToKeycode(connection, symbol);
        if (!code)
            return false;
        keys.push_back({code, XkbKeycodeToKeysym(connection, code, 0, 0) != symbol});
    }
    return press(connection, window, keys);
}

} // namespace TopLevelWindows
