#pragma once

// Placing a top-level window by the frame the user sees.

#ifdef _WIN32

#include "windows_api.h"

namespace vesk::win32 {

// Qt places a window's frame as Windows 10 and later draw it: the window
// rectangle reaches past the visible frame by invisible resize borders,
// which only a composed desktop has. Where the desktop is not composed (as
// under Wine) the whole window rectangle is drawn; this gives it the frame
// (screen coordinates, device pixels) and returns true. On a composed
// desktop it leaves the window as Qt placed it and returns false.
bool PlaceFrameWhereNotComposed(HWND window, const RECT &frame);

} // namespace vesk::win32

#endif // _WIN32
