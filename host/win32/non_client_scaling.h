#pragma once

// Scaling of the title bar and frame with the monitor's DPI.

#ifdef _WIN32

#include "windows_api.h"

namespace vesk::win32 {

enum class NonClientScaling {
    Unavailable, // this Windows has no EnableNonClientDpiScaling (before Windows 10 1607)
    Refused, // the call failed, e.g. outside WM_NCCREATE
    Enabled,
};

// Calls EnableNonClientDpiScaling on window when library exports it. Looked
// up at run time because the executable must still start on Windows 7 and 8;
// the library is released again afterwards. Meant for WM_NCCREATE.
NonClientScaling EnableNonClientScaling(HWND window, const wchar_t *library = L"User32.dll");

} // namespace vesk::win32

#endif // _WIN32
