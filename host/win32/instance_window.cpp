#include "instance_window.h"

#ifdef _WIN32

#include <cwchar>
#include <vector>

namespace vesk::win32 {

namespace {

bool hasExactTitle(HWND window, const wchar_t *title)
{
    const size_t wanted = std::wcslen(title);
    // One more than wanted, so that a longer title cannot pass as a prefix.
    std::vector<wchar_t> buffer(wanted + 2, L'\0');
    const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return static_cast<size_t>(length) == wanted && std::wmemcmp(buffer.data(), title, wanted) == 0;
}

} // namespace

HWND FindInstanceWindow(const wchar_t *windowClass, const wchar_t *title)
{
    HWND candidate = nullptr;
    while ((candidate = FindWindowExW(nullptr, candidate, windowClass, title)) != nullptr) {
        if (hasExactTitle(candidate, title))
            return candidate;
    }
    return nullptr;
}

void BringInstanceWindowForward(HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    switch (placement.showCmd) {
    case SW_SHOWMINIMIZED:
        // The running instance restores itself too, and may have done so
        // since the placement was read: SW_RESTORE would then take a window
        // that came back maximized down to its normal size.
        ShowWindow(window, (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_RESTORE);
        break;
    case SW_SHOWMAXIMIZED:
        ShowWindow(window, SW_SHOWMAXIMIZED);
        break;
    default:
        ShowWindow(window, SW_SHOWNORMAL);
        break;
    }
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    // Only the process the user just started may take the foreground; the
    // running instance could not do this for itself.
    SetForegroundWindow(window);
}

HWND RaiseInstanceWindow(const wchar_t *windowClass, const wchar_t *title)
{
    HWND window = FindInstanceWindow(windowClass, title);
    if (window)
        BringInstanceWindowForward(window);
    return window;
}

void GiveInstanceWindowTheForeground(HWND window)
{
    // Its own restore may come before or after ours; a show command from
    // here could undo it (under Wine another process's placement never says
    // it restores to maximized), so the show state is left to it.
    DWORD process = 0;
    if (GetWindowThreadProcessId(window, &process) && process)
        AllowSetForegroundWindow(process);
    // A window still starting shows and activates itself with its first
    // frame, with the right given above.
    if (!IsWindowVisible(window))
        return;
    if (!IsIconic(window))
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

} // namespace vesk::win32

#endif // _WIN32
