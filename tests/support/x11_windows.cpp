#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// One connection for the whole test process. Xvfb resets itself whenever
// its last client disconnects, and a program that connects during such a
// reset is refused; keeping this connection open prevents that.
Display *display()
{
    // Only a successful open is kept. While the pointer is null each call tries again, which lets
    // displayReachable() be polled until the server is up. Nothing guards the pointer, so calls
    // belong on one thread.
    static Display *shared = nullptr;
    if (!shared)
        shared = XOpenDisplay(nullptr);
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
    // The length counts units of 4 bytes, so at most 4096 bytes of title are read. For a window
    // without this property the call succeeds but leaves `data` null, and the older WM_NAME is
    // tried.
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

std::optional<::Window> search(Display *display, ::Window window, const QString &title)
{
    if (titleOf(display, window) == title)
        return window;
    ::Window root = 0, parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<::Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = search(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

namespace X11Windows {

bool displayReachable()
{
    return display() != nullptr;
}

std::optional<Window> findByTitle(const QString &title)
{
    Display *connection = display();
    if (!connection)
        return std::nullopt;
    const auto found = search(connection, DefaultRootWindow(connection), title);
    if (!found)
        return std::nullopt;
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, *found, &attributes);
    return Window{*found, attributes.width, attributes.height, attributes.map_state == IsViewable};
}

// Only asks: the program decides whether and when it closes, so true means no more than that the
// event was sent.
bool requestClose(unsigned long window)
{
    Display *connection = display();
    if (!connection)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 makes the payload an array of longs, with the requested protocol first and the
    // time second.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
    XFlush(connection);
    return sent;
}

} // namespace X11Windows
