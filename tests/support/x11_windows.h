#pragma once

#include <QString>

#include <optional>

// Finds and closes top-level X11 windows the way a window manager would, so
// tests can drive the real executable under Xvfb.
namespace X11Windows {

struct Window {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// True once the X server of DISPLAY accepts a connection.
bool displayReachable();

// The first window, at any depth, whose title is exactly this.
std::optional<Window> findByTitle(const QString &title);

// Asks the window to close (WM_DELETE_WINDOW), as a close button does.
bool requestClose(unsigned long window);

} // namespace X11Windows
