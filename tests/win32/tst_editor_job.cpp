// The job that holds the editors this application starts, against Wine's
// job objects and process creation: an argument list reaches the program
// as given, a started program and the helper it starts are in the job and
// end with it, and a program started another way keeps running.

#include "editor_job.h"
#include "win32_check.h"

#include <shellapi.h>

#include <iterator>
#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

std::wstring ownPath()
{
    wchar_t buffer[MAX_PATH * 4];
    const DWORD size = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return std::wstring(buffer, size);
}

std::wstring temporaryFile(const wchar_t *prefix)
{
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    wchar_t name[MAX_PATH + 1];
    GetTempFileNameW(folder, prefix, 0, name);
    return name;
}

std::wstring readFile(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring text(4096, L'\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(file);
    text.resize(read / sizeof(wchar_t));
    return text;
}

void writeFile(const std::wstring &path, const std::wstring &text)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

// Waits a bounded while for text to appear in the file.
std::wstring awaitFile(const std::wstring &path)
{
    for (int i = 0; i < 300; ++i) {
        const std::wstring text = readFile(path);
        if (!text.empty())
            return text;
        Sleep(50);
    }
    return {};
}

bool endsWithin(HANDLE process, DWORD milliseconds)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

// Started as anything but the job does it: this program's own way.
PROCESS_INFORMATION startPlainly(const std::wstring &commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return {};
    return info;
}

// Child roles, chosen by the first argument.
int child(int argc, wchar_t **argv)
{
    const std::wstring role = argv[1];
    if (role == L"--echo" && argc >= 3) {
        // The command line as Windows' own splitter reads it, one argument
        // a line, after the program.
        int count = 0;
        wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count);
        std::wstring text;
        for (int i = 3; i < count; ++i)
            text += std::wstring(split[i]) + L"\n";
        text += L"<end>";
        LocalFree(split);
        writeFile(argv[2], text);
        return 0;
    }
    if (role == L"--stay") {
        Sleep(60000);
        return 0;
    }
    if (role == L"--helper" && argc == 3) {
        // Starts one helper of its own that stays, and tells its id.
        const PROCESS_INFORMATION helper = startPlainly(L"\"" + ownPath() + L"\" --stay");
        writeFile(argv[2], std::to_wstring(helper.dwProcessId));
        Sleep(60000);
        return 0;
    }
    return 2;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 2)
        return child(argc, argv);
    const std::wstring self = ownPath();

    // Arguments come back as they were given.
    const std::vector<std::vector<std::wstring>> lists = {
        {L"-projectPath", L"-batchmode"},
        {L"-importPackage", L"C:/Users/M\u00e4rta/Downloads/sdk one.unitypackage", L"-quit"},
        {L""},
        {L"a\"b", L"tab\there", L"ends with a backslash\\", L"\\\\server\\share\\", L"quote at end\\\""},
        {L"back\\\\\"slashes", L"plain\\path\\", L"\"quoted\""},
    };
    for (const auto &arguments : lists) {
        const std::wstring file = temporaryFile(L"arg");
        std::vector<std::wstring> full{L"--echo", file};
        full.insert(full.end(), arguments.begin(), arguments.end());
        const StartedProcess started = StartInEditorJob(self, full, L"");
        check::that(started.process != nullptr, "started with arguments", std::to_string(started.error));
        if (!started.process)
            continue;
        check::that(endsWithin(static_cast<HANDLE>(started.process), 30000), "the echo ended");
        std::wstring expected;
        for (const auto &argument : arguments)
            expected += argument + L"\n";
        expected += L"<end>";
        const std::wstring echoed = readFile(file);
        check::that(echoed == expected, "the arguments arrived as given", echoed);
        CloseProcessHandle(started.process);
        DeleteFileW(file.c_str());
    }
    check::that(CommandLine(L"C:\\Program Files\\Unity\\Editor\\Unity.exe", {L"-projectPath", L"a b"})
            == L"\"C:\\Program Files\\Unity\\Editor\\Unity.exe\" -projectPath \"a b\"",
        "the command line of a path with blanks");

    // A program that is not there is not found anywhere else.
    const StartedProcess missing = StartInEditorJob(L"C:\\no\\such\\Unity.exe", {}, L"");
    check::that(missing.process == nullptr && missing.error != 0, "a missing program is an error");
    const StartedProcess noFolder = StartInEditorJob(self, {L"--stay"}, L"C:\\no\\such\\folder");
    check::that(noFolder.process == nullptr && noFolder.error != 0, "a missing working folder is an error");

    // Ours and its helper end with the job; one started plainly stays.
    const std::wstring told = temporaryFile(L"hlp");
    const StartedProcess ours = StartInEditorJob(self, {L"--helper", told}, L"");
    check::that(ours.process != nullptr, "the editor started");
    const PROCESS_INFORMATION other = startPlainly(L"\"" + self + L"\" --stay");
    check::that(other.hProcess != nullptr, "the other program started");
    const std::wstring helperId = awaitFile(told);
    check::that(!helperId.empty(), "the helper's id was told");
    const HANDLE helper = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
        helperId.empty() ? 0 : static_cast<DWORD>(std::stoul(helperId)));
    check::that(helper != nullptr, "the helper runs");
    if (ours.process && helper && other.hProcess) {
        check::that(IsInEditorJob(ours.process), "the editor is in the job");
        check::that(IsInEditorJob(helper), "the helper is in the job");
        check::that(!IsInEditorJob(other.hProcess), "the other program is not");
        check::that(!ProcessHasEnded(ours.process) && !endsWithin(helper, 0) && !endsWithin(other.hProcess, 0),
            "all three run");

        EndEditorJob();

        check::that(endsWithin(static_cast<HANDLE>(ours.process), 30000), "the editor ended");
        check::that(ProcessHasEnded(ours.process), "the editor has ended");
        check::that(endsWithin(helper, 30000), "the helper ended");
        check::that(!endsWithin(other.hProcess, 500), "the other program still runs");

        // The job takes later editors too.
        const StartedProcess later = StartInEditorJob(self, {L"--stay"}, L"");
        check::that(later.process && IsInEditorJob(later.process), "a later editor is in the job");
        EndEditorJob();
        check::that(later.process && endsWithin(static_cast<HANDLE>(later.process), 30000), "the later editor ended");
        check::that(!endsWithin(other.hProcess, 0), "the other program runs on");
        CloseProcessHandle(later.process);
    }
    if (other.hProcess) {
        TerminateProcess(other.hProcess, 0);
        CloseHandle(other.hProcess);
        CloseHandle(other.hThread);
    }
    if (helper)
        CloseHandle(helper);
    CloseProcessHandle(ours.process);
    DeleteFileW(told.c_str());
    return check::finish();
}
