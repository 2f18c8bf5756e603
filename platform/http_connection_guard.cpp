#include "http_connection_guard.h"

#include "http_response.h"

#include <QTcpSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace valdex {
namespace {

// The answer to a request refused here, which ends the connection.
std::string ClosingReply(int status) {
    const HttpReply reply{
        status, "text/plain; charset=utf-8", std::string(ReasonPhrase(status)) + "\n", {}};
    return ResponseBytes(reply, true);
}

} // namespace

HttpConnectionGuard::HttpConnectionGuard(QTcpSocket* socket, const HttpBounds& bounds,
                                         bool ownsSocket)
    : QObject(socket), m_socket(socket), m_bounds(bounds), m_ownsSocket(ownsSocket),
      m_reader(HeadBounds{bounds.maxHeadBytes, bounds.maxBodyBytes}),
      m_lifetime(std::make_shared<HttpConnectionGuard* const>(this)) {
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

HttpConnectionGuard* HttpConnectionGuard::of(QTcpSocket* socket) {
    for (QObject* child : socket->children()) {
        if (auto* guard = dynamic_cast<HttpConnectionGuard*>(child))
            return guard;
    }
    return nullptr;
}

void HttpConnectionGuard::followServer() {
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnectionGuard::afterServer);
}

// The bytes that arrived since the server's last turn are the last ones unread; the server
// has already read the others, or left them for a request it has still to take.
void HttpConnectionGuard::beforeServer() {
    if (m_refusing || m_inputEnded) {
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
    refuseFrontVerdict();
}

// The server takes at most one whole request a turn; a bad head behind it is now the front.
void HttpConnectionGuard::afterServer() {
    if (m_refusing || m_inputEnded)
        return;
    m_leftByServer = m_socket->bytesAvailable();
    refuseFrontVerdict();
}

void HttpConnectionGuard::take(AnswerStart start) {
    if (m_inputEnded || m_verdicts.empty() || m_verdicts.front().status != 0)
        return;
    const bool closes = !m_verdicts.front().keepAlive;
    m_verdicts.pop_front();
    m_requestTimer.stop();
    m_inputEnded = closes;
    m_taken.push_back({std::move(start), closes, false, std::nullopt});
    writeAnswers();
}

void HttpConnectionGuard::answer(const std::string& response) {
    if (m_taken.empty() || !m_taken.front().begun || m_taken.front().response)
        return;
    m_taken.front().response = response;
    writeAnswers();
}

// From the first bad head on, the server is given nothing more; its answer waits for the
// answers to the requests taken before it.
void HttpConnectionGuard::refuseFrontVerdict() {
    if (m_verdicts.empty() || m_verdicts.front().status == 0)
        return;
    m_refusal = m_verdicts.front().status;
    m_inputEnded = true;
    dropReceived();
    if (m_taken.empty())
        refuse(m_refusal);
}

// Writes the answers that are ready, oldest first, and begins the next; a start that answers
// at once is written in the same pass. Once none is owed, the next request has its time.
void HttpConnectionGuard::writeAnswers() {
    if (m_writing)
        return;
    m_writing = true;
    while (!m_taken.empty()) {
        Taken& front = m_taken.front();
        if (!front.begun) {
            front.begun = true;
            front.start(front.closes);
            continue;
        }
        if (!front.response)
            break;
        m_socket->write(front.response->data(), static_cast<qint64>(front.response->size()));
        m_answeredBefore = true;
        const bool closes = front.closes;
        m_taken.pop_front();
        if (closes) {
            m_writing = false;
            m_socket->disconnectFromHost();
            return;
        }
    }
    m_writing = false;
    if (!m_taken.empty())
        return;
    if (m_refusal != 0)
        refuse(m_refusal);
    else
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
    const std::string reply = ClosingReply(status);
    m_socket->write(reply.data(), static_cast<qint64>(reply.size()));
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
