#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// Finds and closes top-level X11 windows the way a window manager would, so
// tests can drive the real executable under Xvfb.
namespace X11Windows {

struct Window {
    unsigned long id = 0;
    int x = 0; // on the screen, in device pixels
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// True once the X server of DISPLAY accepts a connection.
bool displayReachable();

// The window, at any depth, whose title is exactly this; the viewable one
// when there are several.
std::optional<Window> findByTitle(const QString &title);

// How many viewable windows, at any depth, have exactly this title (a
// toolkit may give the title to hidden helper windows as well).
int countViewableByTitle(const QString &title);

// Asks the window to close (WM_DELETE_WINDOW), as a close button does.
bool requestClose(unsigned long window);

// What the screen shows in this area, as a user would see it.
QImage grabScreen(const QRect &area);

// A borderless window of one colour that stays where it is put; 0 on failure.
unsigned long createPlainWindow(const QRect &area, QRgb colour);
void destroyWindow(unsigned long window);

// True when the first window is stacked above the second (compared by their
// top-level windows).
bool isAbove(unsigned long upper, unsigned long lower);

// Gives the window a new size, as a user dragging its frame does.
void resize(unsigned long window, int width, int height);

// What a window manager does to minimize a window: unmap it and mark it
// iconic (WM_STATE).
void iconify(unsigned long window);

// Sets the window's _NET_WM_STATE (atom names), as a window manager does
// when it maximizes the window.
void setNetWmState(unsigned long window, const QStringList &states);

// The images of the window's icon (_NET_WM_ICON).
QList<QImage> icons(unsigned long window);

// Gives the window the keyboard focus (when it does not have it) and types
// one key through the XTest extension, as a keyboard would: `key` is an X
// keysym name such as "Tab"; with `shift` the Shift key is held. False when
// the server has no XTest or does not know the key.
bool typeKey(unsigned long window, const QString &key, bool shift = false);

// A left click at this point of the screen, through XTest.
bool click(const QPoint &point);

// Types the text into the window with real key presses (Shift where the
// keyboard map needs it). Only what the map has keys for (ASCII); false
// for anything else, before any key is sent.
bool typeText(unsigned long window, const QString &text);

} // namespace X11Windows
