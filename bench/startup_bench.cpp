// Starts the application and the toolkit's floors in turn, several times
// each (interleaved, so that a busy moment of the machine falls on all of
// them alike), and prints the time from exec to the first rendered frame,
// the processor time of the run (less swayed by a busy machine than the
// clock), the peak resident memory, and the application's own start-up
// phases beside the floor's.
// Needs a display (run it under xvfb-run).
//
//   bench_startup [runs=9]
//
// The floor is a Qt Quick Controls window in the Material style with a
// text field, a label and a button; the bare Qt Quick window is a second
// line. Each floor runs on the default renderer and on the software one,
// since the application picks the software renderer where OpenGL is a
// software rasterizer (it says which in its phases).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "startup_phases.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Program {
    const char *label;
    const char *path;
    const char *backend; // QT_QUICK_BACKEND, or nullptr for the program's own choice
    startup::Samples samples;
};

startup::Sample runOnce(const Program &program)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("VESK_EXIT_AFTER_FIRST_FRAME", "1", 1);
        setenv("VESK_REPORT_STARTUP", "1", 1);
        if (program.backend)
            setenv("QT_QUICK_BACKEND", program.backend, 1);
        else
            unsetenv("QT_QUICK_BACKEND");
        execl(program.path, program.path, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    startup::Sample sample;
    std::string seen;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(n));
        if (!sample.ok && seen.find("first-frame\n") != std::string::npos) {
            sample.milliseconds
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            sample.ok = true;
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    sample.peakMiB = double(usage.ru_maxrss) / 1024.0;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    sample.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    sample.ok = sample.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    startup::readPhases(seen, sample);
    return sample;
}

struct Figures {
    double frame = 0;
    double peakMiB = 0;
};

Figures report(const Program &program)
{
    std::vector<double> times;
    std::vector<double> cpu;
    double peak = 0;
    for (const startup::Sample &s : program.samples) {
        if (!s.ok)
            continue;
        times.push_back(s.milliseconds);
        cpu.push_back(s.cpuMilliseconds);
        peak = std::max(peak, s.peakMiB);
    }
    if (times.empty()) {
        std::printf("%-44s every run failed\n", program.label);
        return {};
    }
    const Figures figures{startup::median(times), peak};
    std::printf("%-44s first frame: median %6.1f ms, min %6.1f, max %6.1f; CPU %6.1f ms; peak memory %6.1f MiB "
                "(%zu runs)\n",
        program.label, figures.frame, *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()), startup::median(cpu), figures.peakMiB, times.size());
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // A runtime folder of its own: a developer's running window would
    // otherwise take every start as a hand-off.
    char runtime[] = "/tmp/vesk-startup-bench.XXXXXX";
    if (mkdtemp(runtime))
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    std::vector<Program> programs{
        {"Controls (Material) window", VESK_MATERIAL_EXECUTABLE, "", {}},
        {"Controls (Material) window, software renderer", VESK_MATERIAL_EXECUTABLE, "software", {}},
        {"bare Qt Quick window", VESK_MINIMAL_EXECUTABLE, "", {}},
        {"Vesk Vovaredu (its own renderer choice)", VESK_APP_EXECUTABLE, nullptr, {}},
    };
    // Another build of the application, timed in the same interleaved runs
    // (a change weighed against the code before it).
    const char *other = std::getenv("VESK_BENCH_COMPARE_WITH");
    if (other && *other)
        programs.insert(programs.end() - 1, Program{"Vesk Vovaredu, the build compared with", other, nullptr, {}});
    // One start first, unmeasured: it keeps the application's renderer
    // choice and warms the file cache for every program alike.
    for (Program &program : programs)
        runOnce(program);
    for (int i = 0; i < runs; ++i)
        for (Program &program : programs)
            program.samples.push_back(runOnce(program));

    std::vector<Figures> figures;
    for (const Program &program : programs)
        figures.push_back(report(program));
    const Figures &app = figures.back();
    std::printf("\nratio to the Controls (Material) window: first frame %.2fx, peak memory %.2fx\n",
        app.frame / figures[0].frame, app.peakMiB / figures[0].peakMiB);
    std::printf("ratio to it on the software renderer:    first frame %.2fx, peak memory %.2fx\n",
        app.frame / figures[1].frame, app.peakMiB / figures[1].peakMiB);
    if (other && *other) {
        const Figures &compared = figures[figures.size() - 2];
        std::printf("the build compared with, on the same floor: first frame %.2fx, peak memory %.2fx\n",
            compared.frame / figures[1].frame, compared.peakMiB / figures[1].peakMiB);
    }
    startup::breakdown(programs.back().label, programs.back().samples, "exec to main");
    startup::besideTheFloor(programs[1].samples, programs.back().samples, "exec to main");
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    return 0;
}
