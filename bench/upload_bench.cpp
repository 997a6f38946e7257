// Runs complete Multiplatform uploads against the local stand-in servers and
// prints, per run, the number of requests the application made, the wall
// time and the application's own CPU time (the servers run in their own
// process and are not counted).
#include "await_result.h"
#include "memory_secure_store.h"
#include "sandbox_process.h"
#include "uploading_screen_state.h"
#include "vrc_user.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// User and system time of all threads of this process, added up: 1 s 700000 µs of user time and 0
// s 600000 µs of system time give 1 + 1300000 / 1e6 = 2.3. Only the difference between two calls
// is of use.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes the length from the view, so the characters need no terminating null.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, which loads the platform plugin as it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, so the medians below have at least one
    // value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the stand-in servers did not start: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.useForApplication();

    std::vector<double> walls;
    std::vector<double> cpus;
    for (int run = 1; run <= runs; ++run) {
        sandbox.reset();
        VrcUser::instance()->resetForTest();
        const auto signIn
            = awaitResult(VrcUser::instance()->login(text(demo::kPlainUsername), text(demo::kPlainPassword)));
        if (signIn.error || !VrcUser::instance()->signedIn()) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        // Drops the sign-in's requests, so that the count below covers the upload alone.
        sandbox.clearRequests();

        UploadingScreenState state;
        bool closed = false;
        // An event loop that wakes for each answer: a polling wait sleeps
        // between its looks and would be measured as if it were the upload.
        QEventLoop loop;
        QObject::connect(&state, &UploadingScreenState::closeRequested, [&] {
            closed = true;
            loop.quit();
        });
        QObject::connect(&state, &UploadingScreenState::changed, [&] {
            if (state.error() || !state.stopped().isEmpty())
                loop.quit();
        });
        // The loop is the timer's context object: a timer left from a finished run goes with its
        // loop and cannot end a later one.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        state.setAvatarName(QStringLiteral("Nebula Dragon"));
        state.setAvatarId(demo::kMultiplatformListing);
        state.setCode(text(demo::kMultiRedeemedCode));

        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        state.start();
        // start() may end the upload before it returns. A quit() sent before exec() is lost, and
        // the loop would then sit until the 60 s limit.
        if (!closed && !state.error() && state.stopped().isEmpty())
            loop.exec();
        // Only closeRequested counts as success; an error, a stop and the time limit all end here.
        if (!closed) {
            std::fprintf(stderr, "run %d did not finish: %s\n", run, qPrintable(state.statusText()));
            return 1;
        }
        const double elapsed = double(wall.nsecsElapsed()) / 1e6;
        const double cpu = (cpuSeconds() - cpuBefore) * 1000.0;

        int requests = 0;
        for (const SandboxRequest &request : sandbox.requests())
            if (!request.path.startsWith(QLatin1String("/storage/")))
                ++requests;
        std::printf("run %d: %d requests, wall %.1f ms, application CPU %.1f ms\n", run, requests, elapsed, cpu);
        walls.push_back(elapsed);
        cpus.push_back(cpu);
    }
    // With an even number of runs the upper middle value is taken: of 4 runs, index 2, the third
    // smallest.
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf("median of %d runs: wall %.1f ms, application CPU %.1f ms\n", runs, walls[walls.size() / 2],
        cpus[cpus.size() / 2]);
    return 0;
}
