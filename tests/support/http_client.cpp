#include "http_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace valdex::test {
namespace {

// Stops at the first character that is not a digit. Without digits, or with a number too large,
// from_chars leaves the 0 in place.
std::size_t LeadingNumber(const std::string& text, std::size_t at) {
    std::size_t number = 0;
    std::from_chars(text.data() + std::min(at, text.size()), text.data() + text.size(), number);
    return number;
}

} // namespace

HttpClient::HttpClient(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Writes wait no longer than this for room either.
    const timeval limit{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // Makes connected() false and keeps the destructor from closing the descriptor a second
        // time.
        m_fd = -1;
    }
}

HttpClient::~HttpClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HttpClient::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection
        // into an error result instead of a SIGPIPE that would end the test program.
        const ssize_t written =
            ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool HttpClient::receive(std::chrono::steady_clock::time_point deadline) {
    if (m_ended)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative time must not reach poll(), which would then wait without limit.
    if (left.count() <= 0)
        return false;
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buffer[65536];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        m_ended = true;
        return false;
    }
    m_received.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Bytes beyond the first response stay in the buffer for the next call. With the blank line at 40
// and a Content-Length of 5, the response is 40 + 4 + 5 = 49 bytes.
std::string HttpClient::response(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto headEnd = m_received.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const auto lengthAt = m_received.find("Content-Length: ");
            std::size_t length = 0;
            // A match after the blank line belongs to a body, not to this head, and is ignored;
            // the length then stays 0.
            if (lengthAt != std::string::npos && lengthAt < headEnd)
                length = LeadingNumber(m_received, lengthAt + 16);
            if (m_received.size() >= headEnd + 4 + length) {
                std::string whole = m_received.substr(0, headEnd + 4 + length);
                m_received.erase(0, whole.size());
                return whole;
            }
        }
        if (!receive(deadline)) {
            std::string partial;
            partial.swap(m_received);
            return partial;
        }
    }
}

bool HttpClient::closedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (receive(deadline))
        m_received.clear();
    // Tells the two reasons for leaving the loop apart: false means that the time ran out.
    return m_ended;
}

int StatusOf(const std::string& response) {
    // The prefix is 9 characters long, so 12 leaves room for a status of three digits.
    if (!response.starts_with("HTTP/1.1 ") || response.size() < 12)
        return 0;
    return static_cast<int>(LeadingNumber(response, 9));
}

std::string BodyOf(const std::string& response) {
    const auto headEnd = response.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : response.substr(headEnd + 4);
}

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace valdex::test
