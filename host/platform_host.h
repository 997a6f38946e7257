#pragma once

// Process set-up and main-window touches that differ per platform. The
// Windows side is a thin layer over host/win32; elsewhere Qt already does
// what is needed and these do little or nothing.

#include <QStringList>

class QRect;
class QWindow;

namespace PlatformHost {

// Windows: attach to the parent's console, or open one when a debugger is
// attached. Elsewhere standard output stays as it is.
void setUpConsole();

// Windows: COM for the process's main thread. Elsewhere nothing.
void initialiseCom();

// The application's arguments without the program's own path. Windows: from
// GetCommandLineW, an argument that is not valid UTF-16 becomes the empty
// text. Elsewhere: argv[1..] decoded as local 8-bit.
QStringList applicationArguments(int argc, char **argv);

// Second start: brings the running instance's window to the front. When
// that instance took the hand-off it restores and raises itself (it alone
// knows for sure whether it was maximized): the window is only given the
// foreground, which its own process could not take. Otherwise it is restored
// if minimized, still maximized if maximized. Elsewhere nothing (the running
// instance raises itself when it receives the hand-off).
void raiseRunningWindow(bool restoresItself);

// Windows: the title bar follows AppsUseLightTheme and is re-read on every
// colourisation change; non-client scaling. Elsewhere nothing.
void prepareMainWindow(QWindow *window);

// After Qt has placed the window's frame at `frame` (logical units):
// Windows, on a desktop that is not composed, sets the drawn frame to it,
// which Qt placed allowing for invisible resize borders that are not there.
// Elsewhere nothing.
void fitFrame(QWindow *window, const QRect &frame);

// The scene graph could not start, and that has been said. Windows: the
// process ends here with `code`, since Qt's threaded render loop leaves its
// render thread faulting after a failed start and the process would not
// end by itself. Elsewhere nothing: the caller ends the event loop.
void endAfterGraphicsFailure(int code);

} // namespace PlatformHost
