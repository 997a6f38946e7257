#pragma once

// The application's arguments as Windows hands them to the process.

#ifdef _WIN32

#include <string>
#include <vector>

namespace vesk::win32 {

// Splits commandLine (by default the process's own) with the Windows shell
// rules for quotes and backslashes, drops the program and converts every
// argument with ToUtf8, so an argument that is not valid UTF-16 stays in its
// place as the empty text. Empty if the line cannot be split.
std::vector<std::string> AppArgumentsFromCommandLine(const wchar_t *commandLine = nullptr);

} // namespace vesk::win32

#endif // _WIN32
