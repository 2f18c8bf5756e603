#include "http_server.h"

#include "http_connection_guard.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <map>

namespace valdex {
namespace {

constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;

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

HttpReply PlainReply(int status, const char* text) {
    return {status, "text/plain; charset=utf-8", text};
}

// Answers every request itself, so that each gets the same headers and an unknown path or
// method its own status, instead of Qt's router with its default answers.
class RoutedHttpServer final : public QAbstractHttpServer {
  public:
    void route(const std::string& path, HttpHandler handler) {
        m_routes[path] = std::move(handler);
    }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const HttpRequest plain{MethodName(request.method()),
                                request.url().path(QUrl::FullyEncoded).toStdString(),
                                request.url().query(QUrl::FullyEncoded).toStdString()};
        write(request, socket, answer(plain));
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        write(request, socket, PlainReply(kNotFound, "Not Found\n"));
    }

  private:
    HttpReply answer(const HttpRequest& request) const {
        const auto route = m_routes.find(request.path);
        if (route == m_routes.end())
            return PlainReply(kNotFound, "Not Found\n");
        if (request.method != "GET")
            return PlainReply(kMethodNotAllowed, "Method Not Allowed\n");
        return route->second(request);
    }

    void write(const QHttpServerRequest& request, QTcpSocket* socket, const HttpReply& reply) {
        QHttpServerResponder responder = makeResponder(request, socket);
        const QByteArray body = QByteArray::fromStdString(reply.body);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", QByteArray::fromStdString(reply.contentType));
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        if (reply.status == kMethodNotAllowed)
            responder.writeHeader("Allow", "GET");
        if (socket->property(kLastRequestProperty).toBool())
            responder.writeHeader("Connection", "close");
        responder.writeBody(body);
    }

    std::map<std::string, HttpHandler> m_routes;
};

} // namespace

struct HttpServer::Parts {
    explicit Parts(const HttpBounds& bounds) : listener(new GuardedTcpServer(bounds, &server)) {}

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
    m_parts->server.route(path, std::move(handler));
}

} // namespace valdex
