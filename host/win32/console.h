#pragma once

// Console output for a GUI program: it has no console of its own, so output
// reaches one only when it borrows its parent's or opens one for a debugger.

#ifdef _WIN32

namespace vesk::win32 {

enum class ConsoleSource {
    None, // output is lost (unless the streams were redirected)
    Parent, // the console of the program that started this one
    Opened, // a console of its own, opened for a debugger
};

// Attaches to the parent process's console. Streams the starter redirected
// (to a file or a pipe) are kept; the others are pointed at the console.
bool AttachParentConsole();

// Opens a console of the process's own and points standard output and
// standard error at it. False if no console could be allocated.
bool OpenDebugConsole();

// The parent's console, or one of its own when a debugger is attached.
ConsoleSource SetUpConsole();

} // namespace vesk::win32

#endif // _WIN32
