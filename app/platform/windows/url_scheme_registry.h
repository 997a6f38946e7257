#pragma once

// Registration of the vovaredu URL scheme for the current Windows user.
// Plain Win32, no Qt, so that it can be built and tested on its own.

#ifdef _WIN32

#include <string>

namespace vesk::win32 {

// Key under HKEY_CURRENT_USER that holds the scheme.
inline constexpr wchar_t kUrlSchemeKey[] = L"Software\\Classes\\vovaredu";
inline constexpr wchar_t kUrlSchemeCommandSubkey[] = L"shell\\open\\command";

// The command Windows runs for a link: the quoted executable, then the link
// as one quoted argument.
std::wstring UrlSchemeCommand(const std::wstring &executablePath);

// Points the scheme at executablePath, overwriting an earlier registration.
// On failure returns false and, if error is given, describes the step and the
// system's reason.
bool RegisterUrlScheme(const std::wstring &executablePath, std::wstring *error);

// Full path of the running executable with links resolved. Falls back to the
// unresolved module path if resolving fails; empty (with error) only if even
// that cannot be read.
std::wstring RunningExecutablePath(std::wstring *error = nullptr);

// "<text> (error <code>)" for a Win32 error code.
std::wstring Win32ErrorText(unsigned long code);

} // namespace vesk::win32

#endif // _WIN32
