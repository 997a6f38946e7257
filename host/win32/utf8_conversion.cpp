/*
 * Converts in two passes: the first measures the UTF-8 length, the second fills a string of
 * exactly that size.
 */
#include "utf8_conversion.h"

#ifdef _WIN32

#include "windows_api.h"

#include <cwchar>
#include <limits>

namespace vesk::win32 {

std::string ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate an error instead of a
    // silently substituted U+FFFD.
    const int withTerminator
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so a failed call (0) gives -1 and an empty text (1) gives
    // 0; both end in the empty result.
    const long long targetLength = static_cast<long long>(withTerminator) - 1;
    if (targetLength <= 0 || static_cast<unsigned long long>(targetLength) > std::string().max_size())
        return {};
    const size_t sourceLength = std::wcslen(text);
    if (sourceLength > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};
    std::string utf8(static_cast<size_t>(targetLength), '\0');
    // Passing the length instead of -1 leaves out the terminator, for which the buffer has no
    // room.
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(sourceLength),
        utf8.data(), static_cast<int>(targetLength), nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}

} // namespace vesk::win32

#endif // _WIN32
