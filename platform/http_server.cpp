#include "http_server.h"

#include "http_connection_guard.h"
#include "http_response.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThreadPool>
#include <algorithm>
#include <cctype>
#include <map>

namespace valdex {
namespace {

constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kInternalServerError = 500;

std::string MethodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    default:
        return "OTHER";
    }
}

std::string Lowered(const QByteArray& text) {
    std::string lower = text.toStdString();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// An IPv4 client of a server listening on "::" comes as "::ffff:a.b.c.d"; it is a.b.c.d.
std::string PeerText(const QHostAddress& address) {
    bool ipv4 = false;
    const quint32 v4 = address.toIPv4Address(&ipv4);
    return (ipv4 ? QHostAddress(v4) : address).toString().toStdString();
}

HttpRequest PlainRequest(const QHttpServerRequest& request) {
    HttpRequest plain{MethodName(request.method()),
                      request.url().path(QUrl::FullyEncoded).toStdString(),
                      request.url().query(QUrl::FullyEncoded).toStdString(),
                      {},
                      request.body().toStdString(),
                      PeerText(request.remoteAddress())};
    for (const auto& [name, value] : request.headers())
        plain.headers.emplace_back(Lowered(name), value.toStdString());
    return plain;
}

HttpReply PlainReply(int status, HttpHeaders headers = {}) {
    return {status, "text/plain; charset=utf-8", std::string(ReasonPhrase(status)) + "\n",
            std::move(headers)};
}

// The reply as it goes out; one that would break the response goes out as a 500 instead.
std::string Written(const HttpReply& reply, bool closes) {
    return ResponseBytes(WritableReply(reply) ? reply : PlainReply(kInternalServerError), closes);
}

struct Route {
    std::vector<std::string> methods;
    bool onWorker = false;
    // Shared with the requests under way, which keep it when a later route replaces it.
    std::shared_ptr<const HttpHandler> handler;

    bool allows(const std::string& method) const {
        return std::find(methods.begin(), methods.end(), method) != methods.end();
    }

    std::string allowHeader() const {
        std::string allow;
        for (const std::string& method : methods)
            allow.append(allow.empty() ? "" : ", ").append(method);
        return allow;
    }
};

// Answers every request itself, so that each gets the same headers and an unknown path or
// method its own status, instead of Qt's router with its default answers. The connection's
// guard decides when an answer begins and writes it.
class RoutedHttpServer final : public QAbstractHttpServer {
  public:
    explicit RoutedHttpServer(int workerThreads) { m_workers.setMaxThreadCount(workerThreads); }

    // Handlers not yet begun are dropped; the ones running are waited for, and their answers,
    // posted to this object, go with it.
    ~RoutedHttpServer() override {
        m_workers.clear();
        m_workers.waitForDone();
    }

    RoutedHttpServer(const RoutedHttpServer&) = delete;
    RoutedHttpServer& operator=(const RoutedHttpServer&) = delete;

    void route(HttpRoute how, HttpHandler handler) {
        auto& routes = how.prefix ? m_prefixes : m_exact;
        routes[how.path] = Route{std::move(how.methods), how.onWorker,
                                 std::make_shared<const HttpHandler>(std::move(handler))};
    }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        HttpConnectionGuard* guard = HttpConnectionGuard::of(socket);
        if (guard != nullptr)
            guard->take(answerStart(PlainRequest(request), guard));
        return true;
    }

    // Never called: handleRequest takes every request, and the guard refuses WebSocket
    // upgrades, for which Qt would call it as well.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

  private:
    const Route* find(const std::string& path) const {
        const auto exact = m_exact.find(path);
        if (exact != m_exact.end())
            return &exact->second;
        const Route* longest = nullptr;
        std::size_t longestSize = 0;
        for (const auto& [prefix, route] : m_prefixes) {
            if (path.starts_with(prefix) && (longest == nullptr || prefix.size() > longestSize)) {
                longest = &route;
                longestSize = prefix.size();
            }
        }
        return longest;
    }

    AnswerStart answerStart(HttpRequest request, HttpConnectionGuard* guard) {
        const Route* route = find(request.path);
        if (route == nullptr)
            return fixedAnswer(PlainReply(kNotFound), guard);
        if (!route->allows(request.method))
            return fixedAnswer(PlainReply(kMethodNotAllowed, {{"Allow", route->allowHeader()}}),
                               guard);
        if (route->onWorker)
            return workerAnswer(std::move(request), route->handler, guard);
        return [guard, handler = route->handler, request = std::move(request)](bool closes) {
            guard->answer(Written((*handler)(request), closes));
        };
    }

    static AnswerStart fixedAnswer(HttpReply reply, HttpConnectionGuard* guard) {
        return [guard, reply = std::move(reply)](bool closes) {
            guard->answer(ResponseBytes(reply, closes));
        };
    }

    // The handler runs on a worker unless the client has gone by then; the answer is handed
    // to the guard on this object's thread, if the client is still there.
    AnswerStart workerAnswer(HttpRequest request, std::shared_ptr<const HttpHandler> handler,
                             HttpConnectionGuard* guard) {
        return [this, request = std::move(request), handler = std::move(handler),
                lifetime = guard->lifetime()](bool closes) {
            m_workers.start([this, request, handler, lifetime, closes] {
                if (lifetime.expired())
                    return;
                std::string response = Written((*handler)(request), closes);
                QMetaObject::invokeMethod(
                    this,
                    [lifetime, response = std::move(response)] {
                        if (const auto guard = lifetime.lock())
                            (*guard)->answer(response);
                    },
                    Qt::QueuedConnection);
            });
        };
    }

    std::map<std::string, Route> m_exact;
    std::map<std::string, Route> m_prefixes;
    QThreadPool m_workers;
};

} // namespace

std::string_view HttpRequest::header(std::string_view name) const {
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [name](const auto& header) { return header.first == name; });
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
}

struct HttpServer::Parts {
    explicit Parts(const HttpBounds& bounds)
        : server(bounds.workerThreads), listener(new GuardedTcpServer(bounds, &server)) {}

    RoutedHttpServer server;
    GuardedTcpServer* listener; // a child of server
};

HttpServer::HttpServer(HttpBounds bounds) : m_parts(std::make_unique<Parts>(bounds)) {}

HttpServer::~HttpServer() = default;

HttpResult HttpServer::listen(const std::string& address, int port) {
    const QHostAddress host(QString::fromStdString(address));
    if (host.isNull())
        return {false, "listen: not an IP address: '" + address + "'"};
    if (port < 0 || port > 65535)
        return {false, "port: out of range: " + std::to_string(port)};
    if (!m_parts->listener->listen(host, static_cast<quint16>(port)))
        return {false, "cannot listen on " + address + " port " + std::to_string(port) + ": " +
                           m_parts->listener->errorString().toStdString()};
    m_parts->server.bind(m_parts->listener);
    return {};
}

int HttpServer::port() const {
    return m_parts->listener->serverPort();
}

void HttpServer::route(const std::string& path, HttpHandler handler) {
    route(HttpRoute{path}, std::move(handler));
}

void HttpServer::route(HttpRoute route, HttpHandler handler) {
    m_parts->server.route(std::move(route), std::move(handler));
}

} // namespace valdex
