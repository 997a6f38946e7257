/*
 * Serves HTTP while keeping the bytes of each request as they came. A worker thread wraps its
 * connection in a ConnectionStream, publishes it through a thread-local pointer and lets httplib
 * parse from it; dispatch() then rebuilds the exchange from the recorded bytes. Control requests
 * are answered at once, while others are logged, checked against the installed faults and offered
 * to the handlers in turn. The log and the faults share one mutex because workers run side by
 * side. The handler list has no lock, so it must be complete before listen().
 */
#include "sandbox_server.h"

#include "codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// One client connection. It buffers reads itself and keeps every byte of a
// request as it arrived, so the request line and header lines can be read
// back exactly. httplib waits for a body until the read timeout when a POST
// or PUT names no length; HTTP says such a request has none, so the head
// handed to httplib gets "Content-Length: 0" added in that case (the
// recorded bytes stay as received).
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, time_t readTimeoutSeconds, time_t writeTimeoutSeconds)
        : m_socket(socket)
        , m_readTimeoutMs(int(readTimeoutSeconds) * 1000)
        , m_writeTimeoutMs(int(writeTimeoutSeconds) * 1000)
    {
    }

    // Bytes already taken off the socket count as readable; poll alone would not see them and
    // would wait for more.
    bool is_readable() const override
    {
        return m_headAt < m_head.size() || m_begin < m_end || waitFor(POLLIN, m_readTimeoutMs);
    }
    bool is_writable() const override { return !m_dropped && waitFor(POLLOUT, m_writeTimeoutMs); }

    // The first read of a request pulls in the whole head. Reads are then served from the prepared
    // m_head until it runs out, and after that from the socket buffer, where each byte handed out
    // is also recorded. Gives 0 when the client has closed and -1 on a timeout or error.
    ssize_t read(char *destination, size_t size) override
    {
        if (m_inHead) {
            readHead();
            m_inHead = false;
        }
        if (m_headAt < m_head.size()) {
            const std::size_t count = std::min(size, m_head.size() - m_headAt);
            std::memcpy(destination, m_head.data() + m_headAt, count);
            m_headAt += count;
            return ssize_t(count);
        }
        if (!fill())
            return m_lastReceive;
        const std::size_t count = std::min(size, m_end - m_begin);
        std::memcpy(destination, m_buffer + m_begin, count);
        m_consumed.append(m_buffer + m_begin, count);
        m_begin += count;
        return ssize_t(count);
    }

    ssize_t write(const char *source, size_t size) override
    {
        // Refusing the write on a dropped connection is what keeps httplib's answer from reaching
        // the client.
        if (m_dropped || !waitFor(POLLOUT, m_writeTimeoutMs))
            return -1;
        return ::send(m_socket, source, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_socket; }

    bool hasBuffered() const { return m_begin < m_end; }
    // Resets what belongs to one request. The socket buffer stays as it is, since it may already
    // hold the start of the next request.
    void beginRequest()
    {
        m_consumed.clear();
        m_head.clear();
        m_headAt = 0;
        m_inHead = true;
    }
    const std::string &consumed() const { return m_consumed; }
    // The body's bytes as received; httplib keeps none for a multipart form.
    std::string body() const { return m_consumed.substr(std::min(m_headSize, m_consumed.size())); }
    void drop() { m_dropped = true; }
    bool dropped() const { return m_dropped; }

private:
    // Makes sure that at least one unread byte is buffered. It receives only when the buffer is
    // used up, so unread bytes are not overwritten. On failure m_lastReceive holds what read()
    // should return.
    bool fill()
    {
        if (m_begin < m_end)
            return true;
        if (!waitFor(POLLIN, m_readTimeoutMs)) {
            m_lastReceive = -1;
            return false;
        }
        const ssize_t received = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
        if (received <= 0) {
            m_lastReceive = received;
            return false;
        }
        m_begin = 0;
        m_end = std::size_t(received);
        return true;
    }

    // Takes the request line and headers off the socket, up to the blank
    // line, and prepares what httplib will read of them.
    void readHead()
    {
        // Bounds the memory that a head without a blank line can take.
        constexpr std::size_t kLimit = 64 * 1024;
        std::string head;
        while (head.size() < kLimit && fill()) {
            const char c = m_buffer[m_begin++];
            head.push_back(c);
            if (c != '\n')
                continue;
            const std::string_view text(head);
            // Both line endings are accepted. "\r\n\r\n" needs its own test because it does not
            // end in "\n\n".
            const bool blankLine = text.ends_with("\n\n") || text.ends_with("\r\n\r\n");
            // Empty lines before the request line are allowed and skipped.
            if (blankLine && text.find_first_not_of("\r\n") != std::string_view::npos)
                break;
        }
        m_consumed += head;
        // Taken from the head as received, not from m_head: body() cuts m_consumed at this point,
        // and that has no added line.
        m_headSize = head.size();
        m_head = head;

        const auto lower = codec::lower(head);
        // The leading newline ties the name to the start of a line, so "X-Content-Length:" does
        // not count. Header names ignore case, hence the lower-case copy.
        const bool hasBodyFraming = lower.find("\ncontent-length:") != std::string::npos
            || lower.find("\ntransfer-encoding:") != std::string::npos;
        const auto start = head.find_first_not_of("\r\n");
        const std::string_view method = start == std::string::npos
            ? std::string_view()
            : std::string_view(head).substr(start, head.find(' ', start) - start);
        const bool httplibWaitsForBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "PRI";
        const bool complete = head.size() >= 2 && head.back() == '\n';
        if (complete && httplibWaitsForBody && !hasBodyFraming) {
            // Finds where the closing blank line begins, so that the new header lands before it.
            // For "POST / HTTP/1.1\r\nHost: a\r\n\r\n", 28 bytes long, that is offset 26; with
            // bare newlines the blank line is one byte long.
            const std::size_t blank = head.compare(head.size() - 2, 2, "\r\n") == 0 ? head.size() - 2 : head.size() - 1;
            m_head.insert(blank, "Content-Length: 0\r\n");
        }
    }

    bool waitFor(short events, int timeoutMs) const
    {
        pollfd entry{m_socket, events, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        // A hang-up or error counts as ready too, so that the next recv or send reports it at
        // once.
        return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    }

    // Leaves ip and port untouched when the query fails or the address is not IPv4.
    template<typename Query> void address(Query query, std::string &ip, int &port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (query(m_socket, reinterpret_cast<sockaddr *>(&storage), &length) != 0 || storage.ss_family != AF_INET)
            return;
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&storage);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(v4->sin_port);
    }

    // Not owned: the stream does not close it, process_and_close_socket does.
    int m_socket;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    char m_buffer[16384];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // Result of the last failed fill(): 0 for a closed connection, -1 for a timeout or error.
    ssize_t m_lastReceive = 0;
    // The current request as received, head and body, without the added length line.
    std::string m_consumed;
    // The head as httplib reads it, possibly with the added line; m_headAt marks how far it has
    // got.
    std::string m_head;
    std::size_t m_headAt = 0;
    std::size_t m_headSize = 0;
    bool m_inHead = true;
    bool m_dropped = false;
};

// Links dispatch() to the connection it is answering. This works because process_request calls the
// handlers on the thread that set the pointer; it is null while that thread serves no connection.
thread_local ConnectionStream *t_connection = nullptr;

// The request line and the header lines of the bytes consumed so far.
bool parseHead(const std::string &raw, std::string &method, std::string &target, HeaderList &headers)
{
    std::size_t at = 0;
    while (raw.compare(at, 2, "\r\n") == 0)
        at += 2;
    const auto lineEnd = [&](std::size_t from) {
        const auto end = raw.find('\n', from);
        return end;
    };
    auto end = lineEnd(at);
    if (end == std::string::npos)
        return false;
    std::string_view line(raw.data() + at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The target is what lies between the first and the last space, so "GET /a b HTTP/1.1" gives
    // "/a b". A line with fewer than two spaces is refused.
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return false;
    method = std::string(line.substr(0, firstSpace));
    target = std::string(line.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    headers.clear();
    at = end + 1;
    // Stops at the blank line, so body bytes are not taken for headers. Order, case and duplicates
    // are kept; a line without a colon is skipped.
    while ((end = lineEnd(at)) != std::string::npos) {
        std::string_view header(raw.data() + at, end - at);
        at = end + 1;
        if (!header.empty() && header.back() == '\r')
            header.remove_suffix(1);
        if (header.empty())
            return true;
        const auto colon = header.find(':');
        if (colon == std::string_view::npos)
            continue;
        headers.emplace_back(std::string(header.substr(0, colon)), std::string(codec::trim(header.substr(colon + 1))));
    }
    return true;
}

} // namespace

// Replaces httplib's handling of an accepted socket, so that requests are read through
// ConnectionStream. It relies on protected members of httplib::Server, which an upgrade of that
// library may change.
class SandboxServer::Engine final : public httplib::Server {
public:
    // httplib's stop() invalidates the listening socket, which serves here as the stop flag.
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

private:
    // Runs one connection from its first request to its close on a single worker. The inner block
    // ends the stream's life, and clears the thread-local pointer to it, before the socket is
    // closed.
    bool process_and_close_socket(socket_t socket) override
    {
        {
            ConnectionStream stream(socket, read_timeout_sec_, write_timeout_sec_);
            t_connection = &stream;
            std::size_t remaining = keep_alive_max_count_;
            while (remaining > 0 && awaitRequest(stream)) {
                stream.beginRequest();
                bool closed = false;
                // On the last permitted request the second argument tells httplib to announce that
                // the connection closes.
                const bool ok = process_request(stream, remaining == 1, closed, nullptr);
                if (!ok || closed || stream.dropped())
                    break;
                --remaining;
            }
            t_connection = nullptr;
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return true;
    }

    // Waits for the next request on a kept-alive connection, giving up at
    // the keep-alive timeout or when the server stops.
    bool awaitRequest(const ConnectionStream &stream) const
    {
        // A client may send its next request early. Those bytes have left the socket, so polling
        // it would miss them.
        if (stream.hasBuffered())
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (!stopping() && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{stream.socket(), POLLIN, 0};
            // Waiting in slices of 50 ms lets an idle connection notice a stop soon, well before
            // its keep-alive deadline.
            const int ready = ::poll(&entry, 1, 50);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }
};

SandboxServer::SandboxServer(Hooks hooks)
    : m_engine(std::make_unique<Engine>())
    , m_hooks(std::move(hooks))
{
    // Each kept-alive client connection holds a worker, and the relay holds
    // one more while its push to storage needs another.
    m_engine->new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_engine->set_keep_alive_max_count(1000);
    // Head and body go out in separate writes; without this, Nagle's
    // algorithm and delayed acknowledgements add 40 ms to many answers.
    m_engine->set_tcp_nodelay(true);
    m_engine->set_payload_max_length(256 * 1024 * 1024);
    const auto all
        = [this](const httplib::Request &request, httplib::Response &response) { dispatch(request, response); };
    // A dot would not match line breaks, which a decoded path can contain, so this class matches
    // every character.
    const std::string any = "[\\s\\S]*";
    m_engine->Get(any, all).Post(any, all).Put(any, all).Delete(any, all).Patch(any, all).Options(any, all);
    m_engine->set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr error) {
            // Stays the answer when something other than a std::exception was thrown.
            std::string message = "internal error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                message = e.what();
            } catch (...) {
            }
            sendJson(response, 500, Json{{"error", message}});
        });
}

SandboxServer::~SandboxServer() = default;

void SandboxServer::addHandler(Handler handler)
{
    m_handlers.push_back(std::move(handler));
}

int SandboxServer::bind(int port)
{
    if (port == 0)
        return m_engine->bind_to_any_port("127.0.0.1");
    // bind_to_port tells only success or failure, so the requested port is given back as the
    // result.
    return m_engine->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool SandboxServer::listen()
{
    // Needs a successful bind() first, and blocks the calling thread until the server ends.
    return m_engine->listen_after_bind();
}

void SandboxServer::stop()
{
    // Meant to be called from another thread, since the one in listen() is blocked.
    m_engine->stop();
}

void SandboxServer::dispatch(const httplib::Request &request, httplib::Response &response)
{
    Exchange exchange{request, {}, {}, {}, {}, {}, {}};
    // Without a readable recorded head the exchange falls back on httplib's own view, in which the
    // headers are sorted by name.
    if (!t_connection || !parseHead(t_connection->consumed(), exchange.method, exchange.target, exchange.headers)) {
        exchange.method = request.method;
        exchange.target = request.target;
        exchange.headers.assign(request.headers.begin(), request.headers.end());
    }
    splitTarget(exchange);

    // Control requests skip the log and the faults, so a fault on the prefix "/" cannot block the
    // request that clears it.
    if (!exchange.segments.empty() && exchange.segments.front() == "__sandbox") {
        control(exchange, response);
        return;
    }

    // Logging comes before the faults, so a request that is dropped or made to fail still shows up
    // in the log.
    record(exchange);
    if (auto fault = takeFault(exchange)) {
        // The stall comes before either outcome, a drop or an answer. No lock is held meanwhile,
        // so other connections go on.
        if (fault->stallMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->stallMs));
        if (fault->drop) {
            // From here on the stream refuses writes, and the connection loop ends and closes the
            // socket.
            if (t_connection)
                t_connection->drop();
            return;
        }
        response.status = fault->status;
        // Adding to the multimap directly keeps repeated names, such as two Set-Cookie headers.
        for (const auto &[name, value] : fault->headers)
            response.headers.emplace(name, value);
        // 1xx, 204 and 304 answers end at their headers: bytes after them would be
        // read as the start of the next answer on the kept-alive connection.
        const bool bodiless = fault->status < 200 || fault->status == 204 || fault->status == 304;
        if (!bodiless)
            response.body = fault->body;
        if (fault->contentType)
            response.set_header("Content-Type", *fault->contentType);
        return;
    }

    for (const auto &handler : m_handlers) {
        if (handler(exchange, response))
            return;
    }
    sendJson(response, 404, Json{{"error", "Not found"}});
}

// Stores the request with its body in Base64, since the bytes need not be valid text for JSON. The
// number is drawn under the same lock as the append, so log order and numbering agree; clearing
// the log does not restart the numbering.
void SandboxServer::record(const Exchange &exchange)
{
    Json headers = Json::array();
    for (const auto &[name, value] : exchange.headers)
        headers.push_back(Json::array({name, value}));
    std::lock_guard lock(m_logMutex);
    m_log.push_back(Json{{"seq", ++m_sequence}, {"method", exchange.method}, {"target", exchange.target},
        {"path", codec::percentDecode(exchange.rawPath)}, {"headers", headers},
        {"body_base64", codec::base64Encode(t_connection ? t_connection->body() : exchange.body())}});
}

// The first installed fault that fits method, target and body decides, and later ones are not
// consulted. With skip 2 and times 1, two matching requests pass, the third fails and the fault is
// gone. One lock spans search and countdown, so two workers cannot use up the same turn.
std::optional<SandboxServer::Fault> SandboxServer::takeFault(const Exchange &exchange)
{
    std::lock_guard lock(m_logMutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->method.empty() && it->method != exchange.method)
            continue;
        // Compares the raw target, query included: an exact "/a" does not match "/a?x=1", but the
        // prefix "/a" does.
        const bool matches = it->prefix ? exchange.target.compare(0, it->target.size(), it->target) == 0
                                        : exchange.target == it->target;
        if (!matches)
            continue;
        if (!it->bodyContains.empty()
            && (t_connection ? t_connection->body() : exchange.body()).find(it->bodyContains) == std::string::npos)
            continue;
        if (it->skip > 0) {
            --it->skip;
            // A request let through this way is also spared any later fault that would fit it.
            return std::nullopt;
        }
        // Copied before the countdown, because erase() would leave the iterator invalid.
        Fault fault = *it;
        if (--it->times <= 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void SandboxServer::control(const Exchange &exchange, httplib::Response &response)
{
    if (exchange.is("GET", {"__sandbox", "requests"})) {
        std::lock_guard lock(m_logMutex);
        // The lock is held until the answer is built, so that no other worker changes the log in
        // between.
        sendJson(response, 200, m_log);
        return;
    }
    if (exchange.is("DELETE", {"__sandbox", "requests"})) {
        std::lock_guard lock(m_logMutex);
        m_log = Json::array();
        sendJson(response, 200, Json{{"cleared", true}});
        return;
    }
    if (exchange.is("POST", {"__sandbox", "faults"})) {
        const auto body = parseJson(exchange.body());
        if (!body || !body->is_object() || !hasString(*body, "target")) {
            sendJson(response, 400, Json{{"error", "a fault needs at least \"target\""}});
            return;
        }
        // Filled and checked in full before it joins the list, so a refused request installs
        // nothing. A field of the wrong type makes the JSON library throw, which ends in the 400
        // below.
        Fault fault;
        try {
            fault.method = body->value("method", std::string());
            fault.target = (*body)["target"].get<std::string>();
            const std::string match = body->value("match", std::string("exact"));
            if (match != "exact" && match != "prefix")
                throw std::invalid_argument("\"match\" is \"exact\" or \"prefix\"");
            fault.prefix = match == "prefix";
            fault.status = body->value("status", 500);
            fault.body = body->value("body", std::string());
            // Bytes that are not valid text (an invalid UTF-8 answer) come Base64-encoded.
            if (body->contains("body_base64")
                && !codec::base64Decode((*body)["body_base64"].get<std::string>(), fault.body))
                throw std::invalid_argument("\"body_base64\" is not Base64");
            if (body->contains("content_type") && !(*body)["content_type"].is_null())
                fault.contentType = (*body)["content_type"].get<std::string>();
            if (body->contains("headers")) {
                // at() throws when an entry is not an array or has fewer than two items, so a
                // malformed pair is refused too.
                for (const auto &pair : (*body)["headers"])
                    fault.headers.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
            }
            fault.drop = body->value("drop", false);
            fault.stallMs = body->value("stall_ms", 0);
            fault.times = body->value("times", 1);
            fault.skip = body->value("skip", 0);
            fault.bodyContains = body->value("body_contains", std::string());
        } catch (const std::exception &e) {
            sendJson(response, 400, Json{{"error", e.what()}});
            return;
        }
        // takeFault() counts times down and erases at 0, so a fault must start with at least one
        // use.
        if (fault.times < 1 || fault.skip < 0 || fault.status < 100 || fault.status > 999) {
            sendJson(response, 400, Json{{"error", "\"times\" must be at least 1 and \"status\" a three-digit code"}});
            return;
        }
        std::lock_guard lock(m_logMutex);
        m_faults.push_back(std::move(fault));
        // The count includes the fault just added.
        sendJson(response, 200, Json{{"installed", true}, {"pending", m_faults.size()}});
        return;
    }
    if (exchange.is("GET", {"__sandbox", "faults"})) {
        std::lock_guard lock(m_logMutex);
        Json faults = Json::array();
        for (const auto &fault : m_faults)
            faults.push_back(
                Json{{"method", fault.method}, {"target", fault.target}, {"match", fault.prefix ? "prefix" : "exact"},
                    {"status", fault.status}, {"drop", fault.drop}, {"times", fault.times}});
        sendJson(response, 200, faults);
        return;
    }
    if (exchange.is("DELETE", {"__sandbox", "faults"})) {
        std::lock_guard lock(m_logMutex);
        m_faults.clear();
        sendJson(response, 200, Json{{"cleared", true}});
        return;
    }
    if (exchange.is("POST", {"__sandbox", "reset"})) {
        // Called before the log lock is taken, because the hook may take locks of its own; the two
        // are thus not nested here. If it throws, the log and the faults stay as they were.
        m_hooks.reset();
        std::lock_guard lock(m_logMutex);
        m_log = Json::array();
        m_faults.clear();
        sendJson(response, 200, Json{{"reset", true}});
        return;
    }
    if (exchange.is("GET", {"__sandbox", "state"})) {
        // The hook does its own locking, and m_logMutex is not needed because neither log nor
        // faults are read.
        sendJson(response, 200, m_hooks.state());
        return;
    }
    sendJson(response, 404, Json{{"error", "unknown control path"}});
}
