#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace valdex {

// What the connection guard makes of one request head (request line and headers).
struct HeadVerdict {
    int status = 0;        // 0: good, to be answered by the server; else the error to answer
    bool keepAlive = true; // good heads only: whether the connection stays open after it
};

// Finds the request heads in a connection's bytes as they arrive, the way Qt HttpServer reads
// them (blank lines before a request line skipped, CRLF or LF line ends), and judges each one
// before the server sees it: larger than maxHeadBytes: 431; not "METHOD /target HTTP/1.x" or a
// header line that is not "name: value": 400; a body announced (Content-Length above 0 or any
// Transfer-Encoding): 413. After the first error it reads nothing more.
class RequestHeadReader final {
  public:
    explicit RequestHeadReader(std::size_t maxHeadBytes) : m_maxHeadBytes(maxHeadBytes) {}

    // Reads more of the connection's bytes; each head they complete adds its verdict.
    void read(std::string_view bytes, std::deque<HeadVerdict>& verdicts);
    // Bytes of a head not yet complete have arrived.
    bool partial() const { return m_seen > 0; }

  private:
    std::size_t m_maxHeadBytes;
    std::string m_head;     // the current head without the blank lines before it
    std::size_t m_seen = 0; // bytes of the current head, blank lines before it included
    bool m_stopped = false;
};

// The verdict on one whole head, as RequestHeadReader gives it; head ends with its blank line.
HeadVerdict JudgeRequestHead(std::string_view head);

} // namespace valdex
