// The SDK hand-off port under a flood: how long our own SDK waits for its
// key, on an idle machine and while another operating-system user holds
// thousands of loopback connections and connects to the port in a loop, and
// what the window does meanwhile: the gaps between its frames (an animation
// keeps it drawing) and how late a 5 ms timer of the event loop fires.
// Prints figures, asserts nothing.
//
// The window draws with Qt Quick's software renderer, as the application's
// own does on a machine whose OpenGL is a software rasterizer (xvfb's).
//
// Binds 127.0.0.1:9067, so run it in a network namespace of its own, as the
// superuser (the flood runs as the user 65534), under a display:
//
//   unshare -n bash -c 'ip link set lo up && xvfb-run -a bench_hand_off_flood [rounds=50] [held=9000]'
#include "unity_controller.h"
#include "user.h"
#include "wiring.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The flood, in a process of its own forked before Qt starts any thread:
// as the user 65534 it holds `held` loopback connections (pairs to a
// listener of its own) and then connects to the hand-off port in a loop from
// several processes until its control pipe closes. It writes one byte when
// the flood runs, then at the end the number of connections it made.
struct Flood {
    pid_t pid = -1;
    int control = -1; // closing it stops the flood
    int report = -1;
};

constexpr int floodLoops = 4;

[[noreturn]] void floodChild(int held, int control, int report)
{
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(3);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = loopback(0);
    socklen_t size = sizeof any;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0
        || listen(listener, 4096) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&any), &size) != 0)
        _exit(4);
    std::vector<int> kept;
    kept.reserve(size_t(held));
    for (int i = 0; i + 1 < held; i += 2) {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || connect(client, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
            _exit(5);
        const int accepted = accept(listener, nullptr, nullptr);
        if (accepted < 0)
            _exit(6);
        kept.push_back(client);
        kept.push_back(accepted);
    }
    int counts[2];
    if (pipe(counts) != 0)
        _exit(7);
    std::vector<pid_t> loops;
    for (int l = 0; l < floodLoops; ++l) {
        const pid_t loop = fork();
        if (loop == 0) {
            close(counts[0]);
            const sockaddr_in port = loopback(UnityController::handOffPort);
            long made = 0;
            for (;;) {
                pollfd stop{control, POLLIN, 0};
                if (poll(&stop, 1, 0) > 0)
                    break;
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0)
                    break;
                if (connect(fd, reinterpret_cast<const sockaddr *>(&port), sizeof port) == 0) {
                    ++made;
                    char buffer[64];
                    // Until the server closes it; refused ones are reset.
                    while (read(fd, buffer, sizeof buffer) > 0) { }
                }
                close(fd);
            }
            [[maybe_unused]] const ssize_t written = write(counts[1], &made, sizeof made);
            _exit(0);
        }
        loops.push_back(loop);
    }
    close(counts[1]);
    [[maybe_unused]] const ssize_t started = write(report, "r", 1);
    long total = 0;
    for (int l = 0; l < floodLoops; ++l) {
        long made = 0;
        if (read(counts[0], &made, sizeof made) == sizeof made)
            total += made;
    }
    for (const pid_t loop : loops)
        waitpid(loop, nullptr, 0);
    [[maybe_unused]] const ssize_t written = write(report, &total, sizeof total);
    _exit(0);
}

Flood forkFlood(int held)
{
    Flood flood;
    int control[2];
    int report[2];
    if (pipe(control) != 0 || pipe(report) != 0)
        return flood;
    flood.pid = fork();
    if (flood.pid == 0) {
        close(control[1]);
        close(report[0]);
        // The control pipe's read end tells the loops to stop; the start
        // waits for its first byte.
        char go = 0;
        if (read(control[0], &go, 1) != 1)
            _exit(0);
        floodChild(held, control[0], report[1]);
    }
    close(control[0]);
    close(report[1]);
    flood.control = control[1];
    flood.report = report[0];
    return flood;
}

struct Stats {
    size_t count = 0;
    double p50 = 0, p95 = 0, p99 = 0, max = 0, mean = 0;
};

Stats stats(std::vector<double> values)
{
    Stats s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    auto at = [&values](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    s.p50 = at(0.50);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = values.back();
    double sum = 0;
    for (const double v : values)
        sum += v;
    s.mean = sum / double(values.size());
    return s;
}

void print(const char *phase, const char *what, const Stats &s)
{
    std::printf("%-6s %-52s n=%-5zu p50 %8.3f  p95 %8.3f  p99 %8.3f  max %8.3f  mean %8.3f ms\n", phase, what, s.count,
        s.p50, s.p95, s.p99, s.max, s.mean);
}

// One SDK of ours: connects, reads the whole message, and takes the time.
// Runs on a thread of its own so that the window's thread only serves.
std::vector<double> sdkConnections(int rounds, size_t expectedBytes, int *failures)
{
    std::vector<double> times;
    const sockaddr_in port = loopback(UnityController::handOffPort);
    // A phase that takes this long has said enough.
    const auto phaseEnd = Clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < rounds && Clock::now() < phaseEnd; ++i) {
        const auto start = Clock::now();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        size_t got = 0;
        // A connection that waits longer than this counts as one without a key.
        const timeval limit{10, 0};
        if (fd >= 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        }
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&port), sizeof port) == 0) {
            char buffer[256];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                got += size_t(n);
        }
        const auto end = Clock::now();
        if (fd >= 0)
            close(fd);
        if (got == expectedBytes)
            times.push_back(millisecondsBetween(start, end));
        else
            ++*failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return times;
}

// What the window's thread does while `work` runs on another thread.
struct WindowWatch {
    QQuickWindow *window = nullptr;
    std::mutex lock;
    std::vector<Clock::time_point> frames;
    std::vector<double> timerLateness;
};

void runPhase(const char *phase, WindowWatch &watch, bool withWindow, int rounds, size_t expectedBytes)
{
    watch.window->setVisible(withWindow);
    QTest::qWait(300);
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.frames.clear();
    }
    watch.timerLateness.clear();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    Clock::time_point last = Clock::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        watch.timerLateness.push_back(std::max(0.0, millisecondsBetween(last, now) - 5.0));
        last = now;
    });
    probe.start();

    // A plain event loop: QTest::qWait sleeps between its rounds.
    QEventLoop loop;
    int failures = 0;
    std::vector<double> times;
    std::thread sdk([&] {
        times = sdkConnections(rounds, expectedBytes, &failures);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    sdk.join();
    probe.stop();

    std::vector<double> gaps;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        for (size_t i = 1; i < watch.frames.size(); ++i)
            gaps.push_back(millisecondsBetween(watch.frames[i - 1], watch.frames[i]));
    }
    const char *with = withWindow ? "(window drawing)" : "(no window)";
    print(phase, (std::string("our SDK: connect to whole key ") + with).c_str(), stats(times));
    if (failures || int(times.size()) < rounds)
        std::printf(
            "%-6s our SDK: %zu of %d connections got the key in the phase's minute\n", phase, times.size(), rounds);
    if (withWindow)
        print(phase, "window: gap between frames", stats(gaps));
    print(phase, (std::string("event loop: 5 ms timer lateness ") + with).c_str(), stats(watch.timerLateness));
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int held = argc > 2 ? std::max(0, std::atoi(argv[2])) : 9000;
    const bool superuser = geteuid() == 0;
    // Each figure as it comes, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The flood needs a descriptor for each connection it holds.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(held + 256) && files.rlim_max >= rlim_t(held + 256)) {
        files.rlim_cur = rlim_t(held + 256);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    Flood flood;
    if (superuser)
        flood = forkFlood(held);

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    User::instance()->fromJson(
        User::Json{{"username", "bench"}, {"email", "bench@vovaredu.example"}, {"account-type", 0},
            {"created", "2024-01-01"}, {"gumroad", ""}, {"shopify", ""}, {"api-key", "vk_bench_0123456789abcdef"}});
    connectCreatorToUnity();
    UnityController::startServer();
    QTest::qWait(100);
    if (!UnityController::serverListening()) {
        std::fprintf(
            stderr, "bench_hand_off_flood: 127.0.0.1:9067 is taken; run it in a network namespace of its own\n");
        return 1;
    }
    const size_t expectedBytes = size_t(UnityController::handOffMessage().size());

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 640; height: 480; visible: false
            Rectangle {
                width: 200; height: 200; anchors.centerIn: parent; color: "steelblue"
                RotationAnimation on rotation { from: 0; to: 360; duration: 2000; loops: Animation.Infinite }
            }
        })",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_hand_off_flood: no window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    WindowWatch watch;
    watch.window = window;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&watch] {
            std::lock_guard<std::mutex> guard(watch.lock);
            watch.frames.push_back(Clock::now());
        },
        Qt::DirectConnection);
    std::printf("bench_hand_off_flood: %d connections of our SDK per phase, 10 ms apart\n", rounds);
    runPhase("idle", watch, false, rounds, expectedBytes);
    runPhase("idle", watch, true, rounds, expectedBytes);

    if (!superuser || flood.pid < 0) {
        std::printf("flood  not run: only the superuser can run a flood as another user\n");
        return 0;
    }
    const auto floodStart = Clock::now();
    [[maybe_unused]] const ssize_t go = write(flood.control, "g", 1);
    // The flood has its connections and its loops are running.
    char started = 0;
    while (read(flood.report, &started, 1) != 1)
        QTest::qWait(10);
    std::printf("flood  another user holds %d loopback connections and connects from %d loops (set up in %.0f ms)\n",
        held, floodLoops, millisecondsBetween(floodStart, Clock::now()));
    QTest::qWait(500);
    const auto floodRunning = Clock::now();
    runPhase("flood", watch, false, rounds, expectedBytes);
    runPhase("flood", watch, true, rounds, expectedBytes);
    const double floodMs = millisecondsBetween(floodRunning, Clock::now());

    close(flood.control);
    long made = 0;
    // Served meanwhile, so that the loops' last connections end.
    for (int i = 0; i < 500; ++i) {
        pollfd ready{flood.report, POLLIN, 0};
        if (poll(&ready, 1, 0) > 0)
            break;
        QTest::qWait(20);
    }
    if (read(flood.report, &made, sizeof made) == sizeof made)
        std::printf("flood  %ld connections to the port in the flood, about %.0f a second\n", made,
            double(made) / ((floodMs + 500.0) / 1000.0));
    waitpid(flood.pid, nullptr, 0);
    return 0;
}
