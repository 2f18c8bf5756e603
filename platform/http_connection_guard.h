#pragma once

#include "http_request_head.h"
#include "http_server.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

namespace valdex {

// Begins the answer to one request the server took, once every earlier answer of its
// connection is written; closes: the connection ends after this answer, which the response
// must say. The answer comes back through HttpConnectionGuard::answer, at once or later.
using AnswerStart = std::function<void(bool closes)>;

// Watches one connection's bytes before Qt HttpServer reads them and holds it to the bounds:
// a head too large (431), a body too large (413), a malformed head (400), a request, head and
// body, not whole in time (408). Its slot on readyRead must be connected before the server's,
// so it runs first; a second slot, connected after the server's, sees what the server left.
//
// For each head the reader finds it keeps a verdict until the server takes the request. The
// server takes good ones, in order, and the guard writes their answers in that order, one
// answer begun at a time. The first bad one is answered here once every request taken before
// it has its answer: from the moment it is found the guard reads and drops whatever else comes,
// so the server sees none of it; then it writes its answer, closes its sending side and waits
// up to the linger time for the client to close, so the client reads the answer instead of a
// reset.
class HttpConnectionGuard final : public QObject {
  public:
    // The guard becomes the socket's child. ownsSocket: the socket was never handed to the
    // server, so the guard deletes it once closed.
    HttpConnectionGuard(QTcpSocket* socket, const HttpBounds& bounds, bool ownsSocket);

    // The guard of a socket the server was handed.
    static HttpConnectionGuard* of(QTcpSocket* socket);
    // Expires when the guard goes with its connection. Work on another thread checks it to
    // skip a request whose client has gone, and answers through it on the guard's thread.
    std::weak_ptr<HttpConnectionGuard* const> lifetime() const { return m_lifetime; }

    // Connects the slot that runs after the server's; call once the server has the socket.
    void followServer();
    // The server has taken the oldest good request, whole; start begins its answer.
    void take(AnswerStart start);
    // The answer to the request begun last: the whole response.
    void answer(const std::string& response);
    // Answers status with "Connection: close" and closes as described above.
    void refuse(int status);

  private:
    struct Taken {
        AnswerStart start;
        bool closes = false;
        bool begun = false;
        std::optional<std::string> response;
    };

    void beforeServer();
    void afterServer();
    void refuseFrontVerdict();
    void writeAnswers();
    void onRequestTime();
    void dropReceived();
    void shutDownSending();
    void endLinger();

    QTcpSocket* m_socket;
    HttpBounds m_bounds;
    bool m_ownsSocket;
    RequestHeadReader m_reader;
    std::deque<HeadVerdict> m_verdicts; // of heads the server has not taken yet
    std::deque<Taken> m_taken;          // requests taken and not yet answered, oldest first
    qint64 m_leftByServer = 0;          // bytes the server left unread after its last turn
    bool m_answeredBefore = false;      // a response went out on this connection
    bool m_inputEnded = false;          // what arrives now is dropped unread
    int m_refusal = 0;                  // the status to answer once the taken are answered
    bool m_writing = false;             // writeAnswers runs
    bool m_refusing = false;
    QTimer m_requestTimer;
    QTimer m_lingerTimer;
    std::shared_ptr<HttpConnectionGuard* const> m_lifetime;
};

// A TCP server that puts an HttpConnectionGuard in front of every connection before handing it
// on to the HTTP server bound to it, and answers 503 to connections beyond the bound.
class GuardedTcpServer final : public QTcpServer {
  public:
    GuardedTcpServer(const HttpBounds& bounds, QObject* parent);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    HttpBounds m_bounds;
    int m_open = 0; // connections handed on and not yet destroyed
};

} // namespace valdex
