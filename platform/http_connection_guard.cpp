#include "http_connection_guard.h"

#include <QTcpSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace valdex {
namespace {

const char* ReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    }
    return "Error";
}

} // namespace

QByteArray ClosingReply(int status) {
    const QByteArray phrase = ReasonPhrase(status);
    const QByteArray body = phrase + "\n";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + phrase +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

HttpConnectionGuard::HttpConnectionGuard(QTcpSocket* socket, const HttpBounds& bounds,
                                         bool ownsSocket)
    : QObject(socket), m_socket(socket), m_bounds(bounds), m_ownsSocket(ownsSocket),
      m_reader(bounds.maxHeadBytes) {
    m_requestTimer.setSingleShot(true);
    m_lingerTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &HttpConnectionGuard::onRequestTime);
    connect(&m_lingerTimer, &QTimer::timeout, this, &HttpConnectionGuard::endLinger);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnectionGuard::beforeServer);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnectionGuard::shutDownSending);
    if (m_ownsSocket)
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
    m_requestTimer.start(m_bounds.requestTime);
}

void HttpConnectionGuard::followServer() {
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnectionGuard::afterServer);
}

// The bytes that arrived since the server's last turn are the last ones unread; the server
// has already read the others, or left them for a request it has still to answer.
void HttpConnectionGuard::beforeServer() {
    if (m_refusing) {
        dropReceived();
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    const qint64 fresh = available - m_leftByServer;
    if (fresh > 0) {
        const QByteArray unread = m_socket->peek(available);
        m_reader.read(std::string_view(unread.constData() + (available - fresh),
                                       static_cast<std::size_t>(fresh)),
                      m_verdicts);
    }
    m_leftByServer = available;
    if (m_verdicts.empty())
        return;
    if (m_verdicts.front().status != 0)
        refuse(m_verdicts.front().status);
    else
        m_socket->setProperty(kLastRequestProperty, !m_verdicts.front().keepAlive);
}

// The server answers at most one whole request a turn, the oldest: the front verdict's.
void HttpConnectionGuard::afterServer() {
    if (m_refusing)
        return;
    m_leftByServer = m_socket->bytesAvailable();
    if (m_verdicts.empty() || m_verdicts.front().status != 0)
        return;
    const bool keepAlive = m_verdicts.front().keepAlive;
    m_verdicts.pop_front();
    m_answeredBefore = true;
    if (!keepAlive) {
        m_requestTimer.stop();
        m_socket->disconnectFromHost();
        return;
    }
    if (!m_verdicts.empty() && m_verdicts.front().status != 0) {
        refuse(m_verdicts.front().status);
        return;
    }
    m_requestTimer.start(m_bounds.requestTime);
}

// A connection that has had its answers and sent nothing since is idle and closes quietly;
// one still sending its request, or that never sent one, is told why.
void HttpConnectionGuard::onRequestTime() {
    if (m_refusing)
        return;
    if (m_answeredBefore && !m_reader.partial() && m_verdicts.empty()) {
        m_socket->disconnectFromHost();
        return;
    }
    refuse(408);
}

void HttpConnectionGuard::refuse(int status) {
    if (m_refusing)
        return;
    m_refusing = true;
    m_requestTimer.stop();
    dropReceived();
    m_socket->write(ClosingReply(status));
    m_lingerTimer.start(m_bounds.lingerTime);
}

// The server reads in a transaction, which keeps every byte until a request is whole: ending
// it lets the bytes dropped here go.
void HttpConnectionGuard::dropReceived() {
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
}

// Once the answer is all sent, the client reads it to the end of the stream, while the
// bytes it still sends are taken and dropped.
void HttpConnectionGuard::shutDownSending() {
    if (m_refusing && m_socket->bytesToWrite() == 0)
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
}

void HttpConnectionGuard::endLinger() {
    m_socket->abort();
    if (m_ownsSocket)
        m_socket->deleteLater();
}

GuardedTcpServer::GuardedTcpServer(const HttpBounds& bounds, QObject* parent)
    : QTcpServer(parent), m_bounds(bounds) {}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    if (m_open >= m_bounds.maxConnections) {
        auto* guard = new HttpConnectionGuard(socket, m_bounds, true);
        guard->refuse(503);
        return;
    }
    auto* guard = new HttpConnectionGuard(socket, m_bounds, false);
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    addPendingConnection(socket);
    guard->followServer();
}

} // namespace valdex
