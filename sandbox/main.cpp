// vesk_sandbox: the local stand-in for the service API, the VRChat API, the
// thumbnail CDN and the storage, on one loopback port.

#include "creator_api.h"
#include "demo_data.h"
#include "sandbox_server.h"
#include "service_api.h"
#include "storage.h"
#include "vrchat_api.h"
#include "world.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

// An empty dataDir makes main create a temporary folder and delete it at the end.
struct Options {
    int port = 8765;
    std::string dataDir;
    std::string appVersion = VESK_APP_VERSION;
};

[[noreturn]] void usage(int code)
{
    std::fprintf(code ? stderr : stdout,
        "usage: vesk_sandbox [--port N] [--data DIR] [--app-version TEXT]\n"
        "  --port N            listen on 127.0.0.1:N (default 8765; 0 takes a free port)\n"
        "  --data DIR          folder for the generated demo files (default: a temporary folder)\n"
        "  --app-version TEXT  the version that GET /version reports (default %s)\n",
        VESK_APP_VERSION);
    std::exit(code);
}

// Reads the options from left to right, so a repeated one keeps its last value. An unknown word,
// or a missing or bad value, ends the process with status 2.
Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after the option and moves i past it: for "--port 9000" i goes from 1 to
        // 2, and the loop resumes at 3.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(2);
            return argv[++i];
        };
        if (arg == "--port") {
            const std::string text = value();
            char *end = nullptr;
            const long port = std::strtol(text.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "80x" leaves end on the 'x'
            // and is refused. Empty text needs its own test, because it would pass as 0.
            if (text.empty() || *end || port < 0 || port > 65535)
                usage(2);
            options.port = int(port);
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--app-version") {
            options.appVersion = value();
        } else if (arg == "--help" || arg == "-h") {
            usage(0);
        } else {
            usage(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);

    // Every thread started from here on inherits the blocked set, so that
    // only the waiter below receives Ctrl-C and SIGTERM.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection that the client has closed would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);

    namespace fs = std::filesystem;
    fs::path dataDir = options.dataDir;
    bool ownDataDir = false;
    if (dataDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "vesk-sandbox-XXXXXX").string();
        // mkdtemp fills in the six X in place, so pattern must be writable and holds the real name
        // afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("vesk_sandbox: cannot create a temporary folder");
            return 1;
        }
        dataDir = pattern;
        ownDataDir = true;
    }

    const auto assets = buildDemoAssets();
    try {
        writeDemoAssets(*assets, dataDir.string());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vesk_sandbox: cannot write to %s: %s\n", dataDir.c_str(), e.what());
        return 1;
    }

    World world;
    world.appVersion = options.appVersion;
    seedWorld(world, *assets);

    // The hooks run on the server's worker threads, hence the lock; the seeding above takes none
    // because nothing is served yet. Both capture by reference, so world and assets must outlive
    // the server.
    SandboxServer server({
        [&] {
            std::lock_guard lock(world.mutex);
            seedWorld(world, *assets);
        },
        [&] {
            std::lock_guard lock(world.mutex);
            return world.dump();
        },
    });
    ServiceApi service(world);
    CreatorApi creator(world);
    VrchatApi vrchat(world);
    Storage storage(world);
    // Handlers are asked in the order added, and the first to give true ends the search.
    server.addHandler([&](const Exchange &e, httplib::Response &r) { return vrchat.handle(e, r); });
    server.addHandler([&](const Exchange &e, httplib::Response &r) { return storage.handle(e, r); });
    server.addHandler([&](const Exchange &e, httplib::Response &r) { return service.handle(e, r); });
    server.addHandler([&](const Exchange &e, httplib::Response &r) { return creator.handle(e, r); });

    // Binding apart from serving makes the port known early: with --port 0 the lines printed below
    // can name the real one.
    const int port = server.bind(options.port);
    if (port <= 0) {
        std::fprintf(stderr, "vesk_sandbox: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    {
        std::lock_guard lock(world.mutex);
        world.port = port;
    }

    std::printf("VESK_SERVICE_API_URL=http://127.0.0.1:%d\n", port);
    std::printf("VESK_VRCHAT_API_URL=http://127.0.0.1:%d/api/1\n", port);
    std::printf("VESK_THUMBNAIL_CDN_URL=http://127.0.0.1:%d/cdn\n", port);
    // A piped stdout is fully buffered, so without the flush its reader would not see these lines
    // while listen() blocks.
    std::fflush(stdout);

    std::thread waiter([&] {
        int received = 0;
        // sigwait takes the blocked signal in an ordinary thread, so stop() is not bound by the
        // limits on code in a signal handler.
        sigwait(&stopSignals, &received);
        server.stop();
    });

    const bool served = server.listen();

    // listen() may also end without a signal; raise one so that the waiter
    // can be joined. Once the waiter is gone the signal just stays pending:
    // every thread blocks it.
    kill(getpid(), SIGTERM);
    waiter.join();
    if (ownDataDir) {
        // The error_code form keeps a failed removal from throwing out of main.
        std::error_code ignored;
        fs::remove_all(dataDir, ignored);
    }
    return served ? 0 : 1;
}
