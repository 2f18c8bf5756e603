#pragma once

#include "http_request_head.h"
#include "http_server.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <deque>

class QTcpSocket;

namespace valdex {

// The socket's property that tells the server the request it answers now is the last of the
// connection (HTTP/1.0 without keep-alive, or "Connection: close"), so its answer says so.
inline constexpr const char* kLastRequestProperty = "valdexLastRequest";

// Watches one connection's bytes before Qt HttpServer reads them and holds it to the bounds:
// a head too large (431), a body (413), a malformed head (400), a request not whole in time
// (408). Its slot on readyRead must be connected before the server's, so it runs first; a
// second slot, connected after the server's, sees what the server left.
//
// For each head the reader finds it keeps a verdict until the server has answered it. A good
// one is the server's to answer; the first bad one is answered here, once every good request
// before it has its answer, and the connection is closed: the guard writes its answer, reads
// and drops whatever else comes so the server sees none of it, closes its sending side and
// waits up to the linger time for the client to close, so the client reads the answer
// instead of a reset.
class HttpConnectionGuard final : public QObject {
  public:
    // The guard becomes the socket's child. ownsSocket: the socket was never handed to the
    // server, so the guard deletes it once closed.
    HttpConnectionGuard(QTcpSocket* socket, const HttpBounds& bounds, bool ownsSocket);

    // Connects the slot that runs after the server's; call once the server has the socket.
    void followServer();
    // Answers status with "Connection: close" and closes as described above.
    void refuse(int status);

  private:
    void beforeServer();
    void afterServer();
    void onRequestTime();
    void dropReceived();
    void shutDownSending();
    void endLinger();

    QTcpSocket* m_socket;
    HttpBounds m_bounds;
    bool m_ownsSocket;
    RequestHeadReader m_reader;
    std::deque<HeadVerdict> m_verdicts; // of heads the server has not answered yet
    qint64 m_leftByServer = 0;          // bytes the server left unread after its last turn
    bool m_answeredBefore = false;      // a response went out on this connection
    bool m_refusing = false;
    QTimer m_requestTimer;
    QTimer m_lingerTimer;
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

// "HTTP/1.1 431 Request Header Fields Too Large" and so on, with "Connection: close".
QByteArray ClosingReply(int status);

} // namespace valdex
