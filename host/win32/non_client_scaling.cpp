/*
 * Finds EnableNonClientDpiScaling at run time, calls it once and maps the outcome to one of three
 * results.
 */
#include "non_client_scaling.h"

#ifdef _WIN32

namespace vesk::win32 {

NonClientScaling EnableNonClientScaling(HWND window, const wchar_t *library)
{
    HMODULE module = LoadLibraryW(library);
    if (!module)
        return NonClientScaling::Unavailable;
    using Enable = BOOL(WINAPI *)(HWND);
    const auto enable
        = reinterpret_cast<Enable>(reinterpret_cast<void *>(GetProcAddress(module, "EnableNonClientDpiScaling")));
    // Stays as it is both when the library does not load and when it lacks the export.
    NonClientScaling result = NonClientScaling::Unavailable;
    if (enable)
        result = enable(window) ? NonClientScaling::Enabled : NonClientScaling::Refused;
    // Must come after the call, because enable points into the module.
    FreeLibrary(module);
    return result;
}

} // namespace vesk::win32

#endif // _WIN32
