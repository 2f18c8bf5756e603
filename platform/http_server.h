#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace valdex {

// What a server on the network must refuse, since Qt HttpServer 6.4 bounds nothing of its own.
struct HttpBounds {
    // A request line and headers larger than this get 431 and the connection closes.
    std::size_t maxHeadBytes = std::size_t{16} * 1024;
    // A request not whole within this time of the connection's start or of the previous
    // response gets 408 and the connection closes; an idle connection closes quietly.
    std::chrono::milliseconds requestTime{10000};
    // Connections open at once; the next one gets 503 and closes.
    int maxConnections = 64;
    // How long a refused connection is drained after its answer, so that the client reads the
    // answer instead of a reset.
    std::chrono::milliseconds lingerTime{2000};
};

struct HttpRequest {
    std::string method; // always "GET": other methods are answered 405 before a handler
    std::string path;   // as sent, percent-encoded
    std::string query;  // after '?', as sent; empty when none
};

struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

struct HttpResult {
    bool ok = true;
    std::string reason;
};

// An HTTP/1.1 server that answers GET requests to the paths routed, 404 to other paths and 405
// to other methods, behind the bounds given. A request with a body gets 413 and a malformed one
// 400; both close the connection. It runs on the event loop of the thread that made it, and the
// handlers are called there: they must be quick (no database, no file), since every other
// connection waits while one runs.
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

    // The handler of one path, matched exactly; a later route of the same path replaces it.
    void route(const std::string& path, HttpHandler handler);

  private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace valdex
