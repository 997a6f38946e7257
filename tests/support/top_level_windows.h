#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

// Finds, arranges and closes top-level windows the way a window manager or a
// user would, so tests can drive the real executable: through X11 under
// Xvfb, through Win32 on Windows (and under Wine, in its virtual desktop).
namespace TopLevelWindows {

// An X11 window or a Win32 HWND.
using WindowId = std::uintptr_t;

struct Window {
    WindowId id = 0;
    // The outer frame, on the screen in device pixels: what a window manager
    // places and sizes. Under Xvfb no window manager adds a frame, so it is
    // the window itself. On Windows it is the frame as drawn, without the
    // invisible resize borders the window rectangle also holds.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The part the application draws itself, on the screen in device pixels.
    QRect client;
    // Shown and not minimized.
    bool viewable = false;
    // Win32 only: the window is maximized (under X11, without a window
    // manager nobody acts on the state, so there it is always false).
    bool maximized = false;
};

// True once the display accepts a connection (X11: the X server of DISPLAY).
bool displayReachable();

// The window, at any depth, whose title is exactly this; the viewable one
// when there are several.
std::optional<Window> findByTitle(const QString &title);

// How many viewable windows, at any depth, have exactly this title (a
// toolkit may give the title to hidden helper windows as well).
int countViewableByTitle(const QString &title);

// Asks the window to close (X11: WM_DELETE_WINDOW, Win32: WM_CLOSE), as a
// close button does.
bool requestClose(WindowId window);

// What the screen shows in this area, as a user would see it.
QImage grabScreen(const QRect &area);

// A borderless window of one colour that stays where it is put, on top of
// what is there and shown on the screen when this returns; 0 on failure.
WindowId createPlainWindow(const QRect &area, QRgb colour);
void destroyWindow(WindowId window);

// True when the first window is stacked above the second (compared by their
// top-level windows).
bool isAbove(WindowId upper, WindowId lower);

// Gives the window a new outer size (as Window's width and height count it),
// as a user dragging its frame does.
void resize(WindowId window, int width, int height);

// Maximizes the window as its title bar's button would. X11: what a window
// manager does, it sets _NET_WM_STATE.
void maximize(WindowId window);

// Minimizes the window as its title bar's button would. X11: what a window
// manager does, it unmaps the window and marks it iconic (WM_STATE).
void minimize(WindowId window);

// The images of the window's icon (X11: _NET_WM_ICON; Win32: the big and
// the small icon it was given, WM_GETICON).
QList<QImage> icons(WindowId window);

#ifdef Q_OS_WIN
// The window (by its top-level window) is the one the user works with, the
// foreground window.
bool isForeground(WindowId window);
#endif

#ifndef Q_OS_WIN
// Gives the window the keyboard focus (when it does not have it) and types
// one key through the XTest extension, as a keyboard would: `key` is an X
// keysym name such as "Tab"; with `shift` the Shift key is held. False when
// the server has no XTest or does not know the key.
bool typeKey(WindowId window, const QString &key, bool shift = false);

// A left click at this point of the screen, through XTest.
bool click(const QPoint &point);

// Types the text into the window with real key presses (Shift where the
// keyboard map needs it). Only what the map has keys for (ASCII); false
// for anything else, before any key is sent.
bool typeText(WindowId window, const QString &text);
#endif

} // namespace TopLevelWindows
