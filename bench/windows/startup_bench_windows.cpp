// The start-up benchmark on Windows (and under Wine): starts the installed
// application and the toolkit's floors in turn, several times each
// (interleaved, so that a busy moment of the machine falls on all of them
// alike), and prints the time from CreateProcess to the first rendered
// frame, the processor time of the run, the peak working set, and the
// application's start-up phases beside the floor's.
//
//   bench_startup_windows.exe RUNS APPLICATION MATERIAL_FLOOR BARE_FLOOR
//
// bench/windows/startup_bench.sh gives it the installed application and the
// floors in a copy of the installed folder, so that all load the same DLLs,
// plug-ins and QML modules from the same layout. Each floor runs on the
// default renderer and on the software one: the application picks the
// software renderer where OpenGL is a software rasterizer, as under Wine.
#include <windows.h>

#include <psapi.h>

#include "startup_phases.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Program {
    const char *label;
    std::wstring path;
    const wchar_t *backend; // QT_QUICK_BACKEND, or nullptr for the program's own choice
    startup::Samples samples;
};

// Longer than any start measured here by far.
constexpr DWORD frameTimeoutMs = 15000;

double nowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1e3 / double(frequency.QuadPart);
}

bool showErrors()
{
    return GetEnvironmentVariableW(L"VESK_BENCH_SHOW_ERRORS", nullptr, 0) > 0;
}

// This process's environment with the benchmark's variables set, and the
// Qt Quick backend set or removed. Sorted, as CreateProcess wants it.
std::wstring environmentFor(const Program &program)
{
    std::map<std::wstring, std::wstring,
        decltype([](const std::wstring &a, const std::wstring &b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; })>
        variables;
    if (wchar_t *block = GetEnvironmentStringsW()) {
        for (const wchar_t *entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Entries such as "=C:=C:\..." keep their leading '='.
            const auto equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    variables[L"VESK_EXIT_AFTER_FIRST_FRAME"] = L"1";
    variables[L"VESK_REPORT_STARTUP"] = L"1";
    // Without a console Qt's messages would go to the debugger output.
    if (showErrors())
        variables[L"QT_FORCE_STDERR_LOGGING"] = L"1";
    variables.erase(L"QT_QUICK_BACKEND");
    if (program.backend)
        variables[L"QT_QUICK_BACKEND"] = program.backend;
    std::wstring block;
    for (const auto &[name, value] : variables)
        block += name + L'=' + value + L'\0';
    block += L'\0';
    return block;
}

double peakWorkingSetMiB(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters))
        return 0;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double processorMs(HANDLE process)
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user))
        return 0;
    const auto ms
        = [](const FILETIME &t) { return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

startup::Sample runOnce(const Program &program)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
        OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd;
    // Qt's messages would fill the report; VESK_BENCH_SHOW_ERRORS=1 lets
    // them through (with QSG_INFO=1: which renderer each program uses).
    startup.hStdError = showErrors() ? GetStdHandle(STD_ERROR_HANDLE) : nul;
    std::wstring commandLine = L"\"" + program.path + L"\"";
    // Started in its own folder, as from its shortcut.
    const std::wstring folder = program.path.substr(0, program.path.find_last_of(L"\\/"));
    std::wstring environment = environmentFor(program);
    PROCESS_INFORMATION child{};
    const double start = nowMs();
    const BOOL started = CreateProcessW(program.path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup, &child);
    CloseHandle(writeEnd);
    CloseHandle(nul);
    if (!started) {
        std::fprintf(stderr, "cannot start %ls (error %lu)\n", program.path.c_str(), GetLastError());
        CloseHandle(readEnd);
        return {};
    }
    // A program that shows no frame is ended: its pipe then closes.
    HANDLE watch = nullptr;
    RegisterWaitForSingleObject(
        &watch, child.hProcess,
        [](void *process, BOOLEAN timedOut) {
            if (timedOut)
                TerminateProcess(process, 124);
        },
        child.hProcess, frameTimeoutMs, WT_EXECUTEONLYONCE);
    startup::Sample sample;
    std::string seen;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        seen.append(buffer, n);
        if (!sample.ok && seen.find("first-frame") != std::string::npos) {
            sample.milliseconds = nowMs() - start;
            sample.ok = true;
            // Read while the child still runs as well: where the counters
            // come from the live process (Wine), an ended one has none.
            sample.peakMiB = peakWorkingSetMiB(child.hProcess);
            sample.cpuMilliseconds = processorMs(child.hProcess);
        }
    }
    CloseHandle(readEnd);
    WaitForSingleObject(child.hProcess, INFINITE);
    if (watch)
        UnregisterWaitEx(watch, INVALID_HANDLE_VALUE);
    sample.peakMiB = std::max(sample.peakMiB, peakWorkingSetMiB(child.hProcess));
    sample.cpuMilliseconds = std::max(sample.cpuMilliseconds, processorMs(child.hProcess));
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    sample.ok = sample.ok && exitCode == 0;
    startup::readPhases(seen, sample);
    return sample;
}

struct Figures {
    double frame = 0;
    double peakMiB = 0;
};

Figures report(const Program &program)
{
    std::vector<double> times, cpu, peaks;
    for (const startup::Sample &s : program.samples) {
        if (!s.ok)
            continue;
        times.push_back(s.milliseconds);
        cpu.push_back(s.cpuMilliseconds);
        peaks.push_back(s.peakMiB);
    }
    if (times.empty()) {
        std::printf("%-44s no runs\n", program.label);
        return {};
    }
    const Figures figures{startup::median(times), startup::median(peaks)};
    std::printf("%-44s first frame: median %6.1f ms, min %6.1f, max %6.1f; CPU %6.1f ms; "
                "peak working set: median %6.1f MiB, max %6.1f (%zu runs)\n",
        program.label, figures.frame, *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()), startup::median(cpu), figures.peakMiB,
        *std::max_element(peaks.begin(), peaks.end()), times.size());
    return figures;
}

std::wstring wide(const char *text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RUNS APPLICATION MATERIAL_FLOOR BARE_FLOOR\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<Program> programs{
        {"Controls (Material) window", wide(argv[3]), L"", {}},
        {"Controls (Material) window, software renderer", wide(argv[3]), L"software", {}},
        {"bare Qt Quick window", wide(argv[4]), L"", {}},
        {"bare Qt Quick window, software renderer", wide(argv[4]), L"software", {}},
        {"Vesk Vovaredu (its own renderer choice)", wide(argv[2]), nullptr, {}},
    };
    // One start first, unmeasured: it keeps the application's renderer
    // choice and warms the file cache for every program alike.
    // A program without a frame on that start is left out of the runs
    // (under Wine, Direct3D 11 draws nothing).
    std::vector<bool> draws;
    for (Program &program : programs) {
        draws.push_back(runOnce(program).ok);
        if (!draws.back())
            std::printf("%s: no first frame within %lu s, or failed; left out\n", program.label, frameTimeoutMs / 1000);
    }
    for (int i = 0; i < runs; ++i)
        for (std::size_t p = 0; p < programs.size(); ++p)
            if (draws[p])
                programs[p].samples.push_back(runOnce(programs[p]));

    std::vector<Figures> figures;
    for (const Program &program : programs)
        figures.push_back(report(program));
    const Figures &app = figures.back();
    const auto ratios = [&app](const char *to, const Figures &floor) {
        if (floor.frame > 0 && app.frame > 0)
            std::printf("ratio to %-44s first frame %.2fx, peak working set %.2fx\n", to, app.frame / floor.frame,
                app.peakMiB / floor.peakMiB);
    };
    std::printf("\n");
    ratios("the Controls (Material) window:", figures[0]);
    ratios("the Controls (Material) window, software:", figures[1]);
    startup::breakdown(programs.back().label, programs.back().samples, "CreateProcess to main");
    startup::besideTheFloor(programs[1].samples, programs.back().samples, "CreateProcess to main");
    std::fflush(stdout);
    return 0;
}
