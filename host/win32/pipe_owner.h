#pragma once

// The hand-off's named pipe as only this user may have it: instances that
// nobody else may open or add to, a first instance that fails when the name
// is taken, and the check that the server behind a pipe runs as this user.

#ifdef _WIN32

#include "windows_api.h"

#include <vector>

namespace vesk::win32 {

// The TOKEN_USER of the process's token; empty when it cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE process);

// An overlapped, duplex byte-mode instance of the pipe at path ("\\.\pipe\..."),
// for local clients of this user only. With first, it is refused when the
// name exists already (ERROR_ACCESS_DENIED), whoever made it: nobody can then
// own the name before us and take our clients. INVALID_HANDLE_VALUE on
// failure, with GetLastError() kept.
HANDLE CreateUserPipeInstance(const wchar_t *path, bool first);

// True only when the server end of the connected client pipe belongs to a
// process that runs as user; false whenever that cannot be established
// (among others when the server's process is gone or may not be opened).
bool PipeServerHasUser(HANDLE pipe, PSID user);

// The same for this process's user.
bool PipeServerHasCurrentUser(HANDLE pipe);

} // namespace vesk::win32

#endif // _WIN32
