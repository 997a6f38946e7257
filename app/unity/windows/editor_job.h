#pragma once

// The Unity editors this application starts, kept in one job object of the
// process: ending the job ends them and every process they started, and no
// other program, whatever its name. Plain Win32, no Qt, so that it can be
// built and tested on its own.

#ifdef _WIN32

#include <string>
#include <vector>

namespace vesk::win32 {

struct StartedProcess {
    // The process's handle (a HANDLE), null when it could not be started.
    // Close it with CloseProcessHandle.
    void *process = nullptr;
    unsigned long pid = 0;
    // The Win32 error when it could not be started.
    unsigned long error = 0;
};

// The command line that the C runtime and CommandLineToArgvW split back
// into `program` followed by `arguments`.
std::wstring CommandLine(const std::wstring &program, const std::vector<std::wstring> &arguments);

// Starts `program` (a full path; never looked up in any folder) with
// `arguments` in `workingDirectory` (empty: this process's), inside the
// job before it runs a single instruction, with no console window and none
// of this process's handles.
StartedProcess StartInEditorJob(
    const std::wstring &program, const std::vector<std::wstring> &arguments, const std::wstring &workingDirectory);

void CloseProcessHandle(void *process);

// True when the process (a HANDLE) has ended.
bool ProcessHasEnded(void *process);

// True when the process (a HANDLE) is in the job.
bool IsInEditorJob(void *process);

// Ends, by force, every process in the job, and those that were started
// when the job could not take them. They may take a moment to be gone.
void EndEditorJob();

} // namespace vesk::win32

#endif // _WIN32
