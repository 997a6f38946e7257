// Starts the application as the running instance, then starts it again and
// again while it runs: prints how long a later start takes from exec to its
// exit code 0 (with and without a link), beside the running instance's time
// to its first frame. Needs a display (run it under xvfb-run).
//
//   bench_handoff [rounds] [later starts per round and kind]
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The running instance, with its standard output on a pipe.
struct Instance {
    pid_t pid = -1;
    int output = -1;
    std::string seen;

    // Reads what it printed until `text` shows up or the time is up.
    bool waitFor(const std::string &text, int timeoutMs, size_t times = 1)
    {
        const auto start = Clock::now();
        for (;;) {
            size_t found = 0;
            for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + text.size()))
                ++found;
            if (found >= times)
                return true;
            const int left = timeoutMs - int(millisecondsSince(start));
            if (left <= 0)
                return false;
            pollfd fd{output, POLLIN, 0};
            if (poll(&fd, 1, left) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            seen.append(buffer, size_t(n));
        }
    }
};

Instance startInstance()
{
    Instance instance;
    int fds[2];
    if (pipe(fds) != 0)
        return instance;
    instance.pid = fork();
    if (instance.pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("VESK_REPORT_FIRST_FRAME", "1", 1);
        execl(VESK_APP_EXECUTABLE, VESK_APP_EXECUTABLE, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    instance.output = fds[0];
    return instance;
}

void stopInstance(Instance &instance)
{
    if (instance.pid > 0) {
        kill(instance.pid, SIGTERM);
        waitpid(instance.pid, nullptr, 0);
    }
    if (instance.output >= 0)
        close(instance.output);
}

// One later start: milliseconds from exec to its end, or a negative value
// when it did not end with 0.
double laterStart(const std::string &link)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE *null = std::freopen("/dev/null", "w", stdout))
            (void)null;
        if (link.empty())
            execl(VESK_APP_EXECUTABLE, VESK_APP_EXECUTABLE, static_cast<char *>(nullptr));
        else
            execl(VESK_APP_EXECUTABLE, VESK_APP_EXECUTABLE, link.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = millisecondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

void report(const char *label, std::vector<double> times, size_t failed)
{
    if (times.empty()) {
        std::printf("%-44s no successful run (%zu failed)\n", label, failed);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %7.1f ms, min %7.1f ms, max %7.1f ms (%zu runs, %zu failed)\n", label,
        times[times.size() / 2], times.front(), times.back(), times.size(), failed);
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    // Folders of its own: no developer's running window takes the starts,
    // and the scheme registration stays out of the user's files.
    char root[] = "/tmp/vesk-handoff-bench.XXXXXX";
    if (!mkdtemp(root)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string base = root;
    for (const char *name : {"data", "config", "cache"}) {
        const std::string folder = base + "/" + name;
        mkdir(folder.c_str(), 0700);
    }
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    unsetenv("VESK_EXIT_AFTER_FIRST_FRAME");

    std::vector<double> firstFrames, withLink, withoutLink;
    size_t firstFailed = 0, withFailed = 0, withoutFailed = 0, linksLost = 0;
    for (int round = 0; round < rounds; ++round) {
        // A fresh runtime folder each round: every first start finds no
        // instance, not even a stale one.
        const std::string runtime = base + "/run-" + std::to_string(round);
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        const auto start = Clock::now();
        Instance first = startInstance();
        if (first.pid <= 0 || !first.waitFor("first-frame\n", 60000)) {
            ++firstFailed;
            stopInstance(first);
            continue;
        }
        firstFrames.push_back(millisecondsSince(start));

        for (int i = 0; i < starts; ++i) {
            const double withTime
                = laterStart("vovaredu://open/upload/BENCH-" + std::to_string(round) + "-" + std::to_string(i));
            if (withTime < 0)
                ++withFailed;
            else
                withLink.push_back(withTime);
            const double withoutTime = laterStart({});
            if (withoutTime < 0)
                ++withoutFailed;
            else
                withoutLink.push_back(withoutTime);
        }
        if (!first.waitFor("test: vovaredu://open/upload/BENCH-", 20000, size_t(starts))) {
            size_t arrived = 0;
            for (size_t at = first.seen.find("test: "); at != std::string::npos; at = first.seen.find("test: ", at + 1))
                ++arrived;
            linksLost += size_t(starts) - std::min(size_t(starts), arrived);
        }
        stopInstance(first);
    }

    report("running instance, first frame", firstFrames, firstFailed);
    report("later start with a link, exec to exit 0", withLink, withFailed);
    report("later start without a link, exec to exit 0", withoutLink, withoutFailed);
    std::printf("%-44s %zu\n", "links that did not arrive", linksLost);

    // Everything the starts wrote stays under the temporary root.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
