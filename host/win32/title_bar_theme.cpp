/*
 * Turns the registry value for the app theme into a window attribute, and recognises the messages
 * that can mean the value has changed. Nothing is cached: ApplyTitleBarTheme reads the registry on
 * each call, so applying again is enough to pick up a change.
 */
#include "title_bar_theme.h"

#ifdef _WIN32

#include <dwmapi.h>

#include <cwchar>

namespace vesk::win32 {

TitleBarTheme ReadTitleBarTheme(HKEY root, const wchar_t *subkey, const wchar_t *value)
{
    DWORD data = 0;
    DWORD size = sizeof data;
    // The flag makes a value of any other type fail, so data is only used once a DWORD has been
    // stored in it.
    if (RegGetValueW(root, subkey, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return TitleBarTheme::Unchanged;
    return data == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light;
}

TitleBarTheme ApplyTitleBarTheme(HWND window, HKEY root, const wchar_t *subkey, SetWindowAttribute setAttribute)
{
    const TitleBarTheme theme = ReadTitleBarTheme(root, subkey);
    if (theme == TitleBarTheme::Unchanged)
        return theme;
    // The attribute takes a 4-byte BOOL, not a bool.
    const BOOL dark = theme == TitleBarTheme::Dark ? TRUE : FALSE;
    (setAttribute ? setAttribute : &DwmSetWindowAttribute)(window, kImmersiveDarkModeAttribute, &dark, sizeof dark);
    return theme;
}

bool IsThemeChangeMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // A zero lParam carries no text, so it is ruled out before the pointer is read.
    if (message != WM_SETTINGCHANGE || lParam == 0)
        return false;
    return std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
}

} // namespace vesk::win32

#endif // _WIN32
