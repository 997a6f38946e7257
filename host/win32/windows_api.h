#pragma once

// The Windows API as every file here wants it: without the rarely used parts
// and without the min and max macros that break std::min and std::max.

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif
