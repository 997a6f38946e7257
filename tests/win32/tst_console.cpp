// Console output of a program without a console of its own: started from a
// console it prints there, redirected streams stay redirected, and a console
// opened for a debugger receives the output. Children stand in for the
// application, started detached as a GUI program would be.

#include "console.h"
#include "win32_check.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

// Child mode: set up the console as the application does, then print one
// marker on each stream.
int childPrint(const std::wstring &mode, const std::string &marker)
{
    ConsoleSource source = ConsoleSource::None;
    if (mode == L"--set-up")
        source = SetUpConsole();
    else if (mode == L"--debug-console")
        source = OpenDebugConsole() ? ConsoleSource::Opened : ConsoleSource::None;
    std::printf("printf-%s\n", marker.c_str());
    std::fflush(stdout);
    std::cout << "cout-" << marker << std::endl;
    std::fprintf(stderr, "stderr-%s\n", marker.c_str());
    std::fflush(stderr);
    return 20 + static_cast<int>(source);
}

std::wstring wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// The whole text of the console this process is attached to.
std::string consoleText()
{
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return {};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (GetConsoleScreenBufferInfo(output, &info)) {
        std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(output, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
            text += check::narrow(std::wstring(row.data(), read)) + "\n";
        }
    }
    CloseHandle(output);
    return text;
}

struct Child {
    DWORD exitCode = 0;
    std::string file; // what it wrote into a redirected stream
};

// Starts this program detached, like a GUI program: no console of its own.
// With redirect, standard output and standard error go into a file.
Child runChild(const std::wstring &mode, const std::string &marker, bool redirect)
{
    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
    std::wstring commandLine = L"\"" + std::wstring(module, length) + L"\" " + mode + L" " + wide(marker);

    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"vesk-console-" + wide(marker) + L".txt";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE file = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (redirect) {
        file = CreateFileW(
            path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.hStdOutput = file;
        startup.hStdError = file;
    }
    Child child;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(module, commandLine.data(), nullptr, nullptr, redirect, DETACHED_PROCESS, nullptr, nullptr,
            &startup, &process)) {
        child.exitCode = 100;
    } else {
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 101);
        GetExitCodeProcess(process.hProcess, &child.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        FILE *in = _wfopen(path.c_str(), L"rb");
        char buffer[4096];
        size_t got = 0;
        while (in && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            child.file.append(buffer, got);
        if (in)
            std::fclose(in);
        DeleteFileW(path.c_str());
    }
    return child;
}

constexpr DWORD exitFor(ConsoleSource source)
{
    return 20 + static_cast<DWORD>(source);
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

void testWithoutConsole()
{
    // Nothing to attach to and no debugger: the output is simply lost.
    const Child child = runChild(L"--set-up", "lost", false);
    check::that(child.exitCode == exitFor(ConsoleSource::None), "no console: nothing attached",
        "exit " + std::to_string(child.exitCode));
}

void testParentConsole()
{
    struct Row {
        const char *label;
        const char *marker;
        bool redirect;
    };
    const Row rows[] = {
        {"started from a console", "fromconsole", false},
        {"started with redirected streams", "redirected", true},
    };
    for (const Row &row : rows) {
        const std::string label = row.label;
        const Child child = runChild(L"--set-up", row.marker, row.redirect);
        check::that(child.exitCode == exitFor(ConsoleSource::Parent), label + ": attached to the parent's console",
            "exit " + std::to_string(child.exitCode));
        const std::string console = consoleText();
        for (const char *stream : {"printf-", "cout-", "stderr-"}) {
            const std::string line = stream + std::string(row.marker);
            if (row.redirect) {
                check::that(contains(child.file, line), label + ": " + line + " in the file", child.file);
                check::that(!contains(console, line), label + ": " + line + " not on the console");
            } else {
                check::that(contains(console, line), label + ": " + line + " on the console");
            }
        }
    }
}

// Child mode: open a console as for a debugger and report what it shows.
int childDebugConsole()
{
    const int code = childPrint(L"--debug-console", "debugconsole");
    const std::string console = consoleText();
    int missing = 0;
    for (const char *stream : {"printf-", "cout-", "stderr-"})
        missing += contains(console, stream + std::string("debugconsole")) ? 0 : 1;
    return missing == 0 ? code : 40 + missing;
}

void testDebugConsole()
{
    const Child child = runChild(L"--debug-console-check", "unused", false);
    check::that(child.exitCode == exitFor(ConsoleSource::Opened), "debug console: opened and shows every stream",
        "exit " + std::to_string(child.exitCode));
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--debug-console-check")
        return childDebugConsole();
    if (argc == 3) {
        const std::wstring marker = argv[2];
        return childPrint(argv[1], std::string(marker.begin(), marker.end()));
    }

    // The lane may or may not give this program a console; start from none.
    FreeConsole();
    testWithoutConsole();
    if (!AllocConsole()) {
        check::that(false, "a console for the children to attach to");
        return check::finish();
    }
    testParentConsole();
    testDebugConsole();
    return check::finish();
}
