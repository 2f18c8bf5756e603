#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace valdex {

// What the connection guard makes of one request head (request line and headers).
struct HeadVerdict {
    int status = 0;            // 0: good, to be answered by the server; else the error to answer
    bool keepAlive = true;     // good heads only: whether the connection stays open after it
    std::size_t bodyBytes = 0; // good heads only: the Content-Length that follows the head
};

// What a head may carry, as the connection's bounds give it.
struct HeadBounds {
    std::size_t maxHeadBytes;
    std::size_t maxBodyBytes;
};

// Finds the request heads in a connection's bytes as they arrive, the way Qt HttpServer reads
// them (blank lines before a request line skipped, CRLF or LF line ends), and judges each one
// before the server sees it; the Content-Length bytes after a good head are its body, skipped.
// Larger than maxHeadBytes, more header fields than Qt's parser takes (100) or a field line
// longer than it takes (8 KiB): 431; not "METHOD /target HTTP/1.x", a header line that is not
// "name: value" or a WebSocket upgrade: 400; a Content-Length above maxBodyBytes or any
// Transfer-Encoding: 413. After the first error it reads nothing more.
class RequestHeadReader final {
  public:
    explicit RequestHeadReader(HeadBounds bounds) : m_bounds(bounds) {}

    // Reads more of the connection's bytes; each head they complete adds its verdict.
    void read(std::string_view bytes, std::deque<HeadVerdict>& verdicts);
    // Bytes of a request not yet complete, head or body, have arrived.
    bool partial() const { return m_seen > 0 || m_bodyLeft > 0; }

  private:
    HeadBounds m_bounds;
    std::string m_head;         // the current head without the blank lines before it
    std::size_t m_seen = 0;     // bytes of the current head, blank lines before it included
    std::size_t m_bodyLeft = 0; // bytes of the last good head's body still to come
    bool m_stopped = false;
};

// The verdict on one whole head, as RequestHeadReader gives it; head ends with its blank line.
HeadVerdict JudgeRequestHead(std::string_view head, std::size_t maxBodyBytes);

} // namespace valdex
