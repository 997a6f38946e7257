// Starts the application and a minimal Qt Quick window several times each and
// prints the time from process start to the first rendered frame and the
// peak resident memory. Needs a display (run it under xvfb-run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sample {
    double milliseconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Sample runOnce(const char *program)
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
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    Sample sample;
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
    sample.peakKiB = usage.ru_maxrss;
    sample.ok = sample.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

void report(const char *label, const char *program, int runs)
{
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(program);
        if (!s.ok) {
            std::printf("%-24s run %d failed\n", label, i + 1);
            continue;
        }
        times.push_back(s.milliseconds);
        peak = std::max(peak, s.peakKiB);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%-24s first frame: median %7.1f ms, min %7.1f ms, max %7.1f ms; peak memory %6.1f MiB (%zu runs)\n",
        label, times[times.size() / 2], times.front(), times.back(), double(peak) / 1024.0, times.size());
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A runtime folder of its own: a developer's running window would
    // otherwise take every start as a hand-off.
    char runtime[] = "/tmp/vesk-startup-bench.XXXXXX";
    if (mkdtemp(runtime))
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    report("minimal Qt Quick window", VESK_MINIMAL_EXECUTABLE, runs);
    report("Vesk Vovaredu", VESK_APP_EXECUTABLE, runs);
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    return 0;
}
