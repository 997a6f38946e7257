#pragma once

#include "exchange.h"

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The one HTTP server on loopback. It reads each connection itself, so that
// it can keep the exact request line and header lines (httplib's own
// Request decodes the path and sorts the headers) and can close a
// connection without answering. Routing, the request log, the faults and
// the control paths live here; the stand-in APIs plug in as handlers.
class SandboxServer {
public:
    // Answers the exchange and gives true, or gives false to let the next
    // handler try.
    using Handler = std::function<bool(const Exchange &, httplib::Response &)>;

    struct Hooks {
        std::function<void()> reset; // restore the seed
        std::function<Json()> state; // the dump of the control path
    };

    explicit SandboxServer(Hooks hooks);
    ~SandboxServer();

    void addHandler(Handler handler);

    // Binds 127.0.0.1; port 0 takes a free one. Gives the port, or -1.
    int bind(int port);
    // Serves until stop().
    bool listen();
    void stop();

private:
    struct Fault {
        std::string method;
        std::string target;
        bool prefix = false;
        int status = 500;
        std::string body;
        std::optional<std::string> contentType;
        HeaderList headers;
        bool drop = false;
        // Holds the answer back this long first, as a server that hangs.
        int stallMs = 0;
        int times = 1;
        // Only requests whose body holds this text, when not empty.
        std::string bodyContains;
        // Matching requests let through before the fault fires, so a test
        // can fail the n-th of a run of alike requests.
        int skip = 0;
    };

    void dispatch(const httplib::Request &request, httplib::Response &response);
    void control(const Exchange &exchange, httplib::Response &response);
    void record(const Exchange &exchange);
    std::optional<Fault> takeFault(const Exchange &exchange);

    class Engine;
    std::unique_ptr<Engine> m_engine;
    Hooks m_hooks;
    std::vector<Handler> m_handlers;

    std::mutex m_logMutex;
    Json m_log = Json::array();
    std::uint64_t m_sequence = 0;
    std::vector<Fault> m_faults;
};
