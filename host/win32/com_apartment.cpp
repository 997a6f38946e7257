#include "com_apartment.h"

#ifdef _WIN32

#include "windows_api.h"
// After windows.h, which it needs.
#include <objbase.h>

namespace vesk::win32 {

// S_FALSE (already initialised the same way) also needs its CoUninitialize.
ComApartment::ComApartment()
    : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        CoUninitialize();
}

} // namespace vesk::win32

#endif // _WIN32
