#include "console.h"

#ifdef _WIN32

#include "windows_api.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

namespace vesk::win32 {

namespace {

// Whether the starter gave this process a real stream for handle, e.g. by
// redirecting it into a file or a pipe.
bool isRedirected(DWORD handle)
{
    HANDLE stream = GetStdHandle(handle);
    return stream && stream != INVALID_HANDLE_VALUE && GetFileType(stream) != FILE_TYPE_UNKNOWN;
}

#if defined(__MINGW32__) && !defined(_UCRT)
// msvcrt gives a stream the process started without no descriptor at all,
// and its freopen refuses such a stream; hand it the console's descriptor.
bool adoptConsole(FILE *stream, int descriptor)
{
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (opened < 0) {
        CloseHandle(console);
        return false;
    }
    if (opened != descriptor) {
        const bool moved = _dup2(opened, descriptor) == 0;
        _close(opened);
        if (!moved)
            return false;
    }
    std::fflush(stream);
    stream->_file = descriptor;
    stream->_flag = _IOWRT;
    return true;
}
#endif

// Points a standard stream at the console. If that fails, at least the
// descriptor follows standard output, which may have succeeded.
void reopenOnConsole(FILE *stream, int descriptor)
{
    if (std::freopen("CONOUT$", "w", stream))
        return;
#if defined(__MINGW32__) && !defined(_UCRT)
    if (adoptConsole(stream, descriptor))
        return;
#endif
    _dup2(_fileno(stdout), descriptor);
}

void followConsole(bool keepOutput, bool keepError)
{
    if (!keepOutput)
        reopenOnConsole(stdout, 1);
    if (!keepError)
        reopenOnConsole(stderr, 2);
    // The C++ streams write through the reopened C streams.
    std::ios::sync_with_stdio();
}

} // namespace

bool AttachParentConsole()
{
    // Asked before attaching: afterwards the console's handles may stand in
    // for streams that were never given.
    const bool keepOutput = isRedirected(STD_OUTPUT_HANDLE);
    const bool keepError = isRedirected(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    followConsole(keepOutput, keepError);
    return true;
}

bool OpenDebugConsole()
{
    if (!AllocConsole())
        return false;
    followConsole(false, false);
    return true;
}

ConsoleSource SetUpConsole()
{
    if (AttachParentConsole())
        return ConsoleSource::Parent;
    if (IsDebuggerPresent() && OpenDebugConsole())
        return ConsoleSource::Opened;
    return ConsoleSource::None;
}

} // namespace vesk::win32

#endif // _WIN32
