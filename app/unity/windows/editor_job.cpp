#include "editor_job.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace vesk::win32 {

namespace {

// Created at the first start, for the life of the process. Closing it at
// exit does not end the editors: they outlive the application, as Unity
// started by hand does.
HANDLE job()
{
    static const HANDLE handle = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            // A helper that asks to leave (a browser Unity opens for a
            // sign-in) may; one that is made to stay would fail to start.
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return handle;
}

// Processes the job could not take (this process sits in a job that allows
// no nesting): ended one by one, without their children. Their handles stay
// open so that their ids are not given to another process meanwhile.
std::vector<HANDLE> &outsideJob()
{
    static std::vector<HANDLE> handles;
    return handles;
}

void forgetEnded(std::vector<HANDLE> &handles)
{
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                      [](HANDLE process) {
                          if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
                              return false;
                          CloseHandle(process);
                          return true;
                      }),
        handles.end());
}

// One argument as the C runtime reads it back: quoted when it holds blanks
// or quotes or is empty, with the backslashes before a quote doubled.
void appendArgument(std::wstring &line, const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto at = argument.begin();; ++at) {
        size_t backslashes = 0;
        while (at != argument.end() && *at == L'\\') {
            ++at;
            ++backslashes;
        }
        if (at == argument.end()) {
            // Before the closing quote, every backslash is doubled.
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*at == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += *at;
        }
    }
    line += L'"';
}

} // namespace

std::wstring CommandLine(const std::wstring &program, const std::vector<std::wstring> &arguments)
{
    // A path holds no quotes; the first word is read up to the next quote.
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring &argument : arguments) {
        line += L' ';
        appendArgument(line, argument);
    }
    return line;
}

StartedProcess StartInEditorJob(
    const std::wstring &program, const std::vector<std::wstring> &arguments, const std::wstring &workingDirectory)
{
    StartedProcess started;
    std::wstring line = CommandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Suspended, so that it starts nothing of its own before it is in the job.
    const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
            workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info)) {
        started.error = GetLastError();
        return started;
    }
    const HANDLE editors = job();
    if (!editors || !AssignProcessToJobObject(editors, info.hProcess)) {
        HANDLE kept = nullptr;
        if (DuplicateHandle(
                GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            forgetEnded(outsideJob());
            outsideJob().push_back(kept);
        }
    }
    if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
        started.error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return started;
    }
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.pid = info.dwProcessId;
    return started;
}

void CloseProcessHandle(void *process)
{
    if (process)
        CloseHandle(static_cast<HANDLE>(process));
}

bool ProcessHasEnded(void *process)
{
    return WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_OBJECT_0;
}

bool IsInEditorJob(void *process)
{
    BOOL inside = FALSE;
    const HANDLE editors = job();
    return editors && IsProcessInJob(static_cast<HANDLE>(process), editors, &inside) && inside;
}

void EndEditorJob()
{
    if (const HANDLE editors = job())
        TerminateJobObject(editors, 1);
    for (HANDLE process : outsideJob()) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
    outsideJob().clear();
}

} // namespace vesk::win32

#endif // _WIN32
