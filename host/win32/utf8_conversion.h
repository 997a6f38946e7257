#pragma once

// UTF-16 to UTF-8 for texts that come from Windows (command-line arguments).

#ifdef _WIN32

#include <string>

namespace vesk::win32 {

// UTF-8 form of a null-terminated UTF-16 text. A missing text, and one that
// is not valid UTF-16 (an unpaired surrogate), gives the empty text: the
// application must never see a half-converted argument.
std::string ToUtf8(const wchar_t *text);

} // namespace vesk::win32

#endif // _WIN32
