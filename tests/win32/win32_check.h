#pragma once

// The small harness the Win32 test programs share: checks count passes and
// failures, a failure prints what was expected, and the last line is the
// tally the lane script looks for.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace check {

inline int passed = 0;
inline int failed = 0;

// Test output is UTF-8 whatever the console's code page.
inline std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

inline void that(bool condition, const std::string &what, const std::string &detail = {})
{
    if (condition) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
}

inline void that(bool condition, const std::string &what, const std::wstring &detail)
{
    that(condition, what, narrow(detail));
}

inline void note(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Prints the tally and gives the program's exit code.
inline int finish()
{
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 && passed > 0 ? 0 : 1;
}

// Byte-wise rendering of a UTF-8 text, so a wrong byte is visible.
inline std::string hex(const std::string &bytes)
{
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        if (!out.empty())
            out += ' ';
        out += buffer;
    }
    return "[" + out + "]";
}

} // namespace check
