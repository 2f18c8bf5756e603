#pragma once

#include <chrono>
#include <string>

namespace valdex::test {

// A blocking TCP client for the HTTP tests whose every wait has its own limit, so a server
// that never answers fails the test instead of hanging it.
class HttpClient final {
  public:
    explicit HttpClient(int port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    // False when the server closed or reset the connection before all was sent.
    bool send(const std::string& bytes);

    // One whole response (head and Content-Length bytes of body), or what came before the
    // limit, the end of the stream or an error.
    std::string response(std::chrono::milliseconds limit);
    // Whether the server ends the stream (or resets it) within the limit, reading and
    // dropping what comes before.
    bool closedWithin(std::chrono::milliseconds limit);

  private:
    // Reads what is there within the limit; false at the end of the stream, an error or the
    // limit.
    bool receive(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::string m_received;
    bool m_ended = false;
};

// The status of a response, from its status line; 0 when there is none.
int StatusOf(const std::string& response);
// The body after the blank line.
std::string BodyOf(const std::string& response);

// A TCP port on 127.0.0.1 free at the moment of the call: a child cannot be given port 0 and
// tell which port it got, but a port the system just gave out and took back is free.
int FreeLocalPort();

} // namespace valdex::test
