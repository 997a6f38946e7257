#include "command_line.h"

#include "utf8_conversion.h"

#ifdef _WIN32

#include "windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace vesk::win32 {

std::vector<std::string> AppArgumentsFromCommandLine(const wchar_t *commandLine)
{
    int count = 0;
    // CommandLineToArgvW, not the C runtime's argv: the runtime's splitting
    // differs between runtimes, and its narrow argv is in the ANSI code page.
    wchar_t **arguments = CommandLineToArgvW(commandLine ? commandLine : GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(ToUtf8(arguments[i]));
    LocalFree(arguments);
    return result;
}

} // namespace vesk::win32

#endif // _WIN32
