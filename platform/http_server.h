#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdex {

// What a server on the network must refuse, since Qt HttpServer 6.4 bounds nothing of its own.
struct HttpBounds {
    // A request line and headers larger than this get 431 and the connection closes.
    std::size_t maxHeadBytes = std::size_t{16} * 1024;
    // A body (Content-Length) larger than this gets 413 and the connection closes.
    std::size_t maxBodyBytes = std::size_t{16} * 1024;
    // A request, head and body, not whole within this time of the connection's start or of the
    // previous response gets 408 and the connection closes; an idle connection closes quietly.
    std::chrono::milliseconds requestTime{10000};
    // Connections open at once; the next one gets 503 and closes.
    int maxConnections = 64;
    // How long a refused connection is drained after its answer, so that the client reads the
    // answer instead of a reset.
    std::chrono::milliseconds lingerTime{2000};
    // Threads that run the handlers of routes that may block; requests beyond them wait.
    int workerThreads = 4;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;  // "GET", "POST", "HEAD" or "OTHER"
    std::string path;    // as sent, percent-encoded
    std::string query;   // after '?', as sent; empty when none
    HttpHeaders headers; // in their order; names lower-cased, values without outer blanks
    std::string body;    // as sent; empty when none
    std::string peer;    // the client's IP address, "127.0.0.1" or "::1"

    // The value of the first header of that lower-cased name; empty when none.
    std::string_view header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
    // Written in their order after Content-Type and Content-Length; a name may repeat
    // (Set-Cookie). A value with CR or LF makes the reply a 500 instead.
    HttpHeaders headers;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Which requests a handler answers and where it runs.
struct HttpRoute {
    std::string path;                        // matched exactly, or as a prefix
    std::vector<std::string> methods{"GET"}; // the others get 405 with these in Allow
    bool prefix = false;                     // every path that starts with path, as sent
    bool onWorker = false;                   // the handler may block: a worker thread runs it
};

struct HttpResult {
    bool ok = true;
    std::string reason;
};

// An HTTP/1.1 server that answers the requests routed, 404 to other paths and 405 to other
// methods, behind the bounds given. A malformed request gets 400, one larger than the bounds
// 413 or 431 and one with a Transfer-Encoding (chunked) body 413; each closes the connection. It
// runs on the event loop of the thread that made it; each connection's responses go out in the
// order of its requests.
//
// A plain route's handler runs on that event loop: it must be quick (no database, no file),
// since every other connection waits while one runs. A route onWorker runs its handler on one
// of workerThreads threads, one request of a connection at a time, so it may wait on a
// database; its reply is written back on the event loop, or dropped if the client has gone.
// Handlers of such routes must be safe to call from several threads at once. The destructor
// waits for the handlers still running.
class HttpServer final {
  public:
    explicit HttpServer(HttpBounds bounds);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // address is an IP address ("127.0.0.1", "::1", "0.0.0.0"); port 0 takes a free one.
    HttpResult listen(const std::string& address, int port);
    // The port listened on; 0 before listen.
    int port() const;

    // A GET handler of one path, matched exactly, run on the event loop.
    void route(const std::string& path, HttpHandler handler);
    // A path matched exactly wins over a prefix, a longer prefix over a shorter one; a later
    // route of the same path and kind replaces the earlier one.
    void route(HttpRoute route, HttpHandler handler);

  private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace valdex
