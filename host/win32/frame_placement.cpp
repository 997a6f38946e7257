#include "frame_placement.h"

#ifdef _WIN32

#include <dwmapi.h>

namespace vesk::win32 {

bool PlaceFrameWhereNotComposed(HWND window, const RECT &frame)
{
    // Windows 8 and later always compose; DWM then draws the frame inside
    // the invisible borders Qt allowed for.
    BOOL composed = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&composed)) || composed)
        return false;
    return SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER)
        != FALSE;
}

} // namespace vesk::win32

#endif // _WIN32
