#pragma once

// The title bar follows the user's app theme (light or dark), which Windows
// does not do for a program on its own.

#ifdef _WIN32

#include "windows_api.h"

namespace vesk::win32 {

enum class TitleBarTheme {
    Unchanged, // no readable setting: leave the title bar as Windows draws it
    Dark,
    Light,
};

inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Reads the 32-bit value under root\subkey: 0 is dark, any other number
// light; a missing value, or one that is not a REG_DWORD, leaves it unchanged.
TitleBarTheme ReadTitleBarTheme(HKEY root = HKEY_CURRENT_USER, const wchar_t *subkey = kPersonalizeKey,
    const wchar_t *value = kAppsUseLightThemeValue);

// The window manager call; replaceable so tests can see what would be set.
using SetWindowAttribute = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// Sets the dark-mode attribute of window from ReadTitleBarTheme, or nothing
// when the theme is unchanged. Gives the theme that was read.
TitleBarTheme ApplyTitleBarTheme(HWND window, HKEY root = HKEY_CURRENT_USER, const wchar_t *subkey = kPersonalizeKey,
    SetWindowAttribute setAttribute = nullptr);

// Whether a window message reports a change that can alter the app theme: a
// colourisation change, or the "ImmersiveColorSet" setting change that
// Windows broadcasts when the user switches between light and dark.
bool IsThemeChangeMessage(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace vesk::win32

#endif // _WIN32
