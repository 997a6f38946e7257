#pragma once

// Finding the running instance's main window from a second start and
// bringing it to the user.

#ifdef _WIN32

#include "windows_api.h"

namespace vesk::win32 {

// The top-level window of windowClass whose title is exactly title (case
// included, unlike FindWindow's own comparison), or null.
HWND FindInstanceWindow(const wchar_t *windowClass, const wchar_t *title);

// Shows window as its state asks (a minimized window is restored, a maximized
// one stays maximized, anything else is shown normally), puts it on top of
// the z-order without moving or resizing it and makes it the foreground
// window.
void BringInstanceWindowForward(HWND window);

// Both of the above; gives the window that was brought forward, or null when
// there is no running instance.
HWND RaiseInstanceWindow(const wchar_t *windowClass, const wchar_t *title);

// For a window whose own process restores and raises it: makes it the
// foreground window and puts it on top without touching whether it is
// minimized or maximized, and lets its process take the foreground itself.
void GiveInstanceWindowTheForeground(HWND window);

} // namespace vesk::win32

#endif // _WIN32
