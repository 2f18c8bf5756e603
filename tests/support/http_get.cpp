#include "http_get.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace valdex::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

sockaddr_in LocalAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits for the socket to be ready for `events` until the deadline; false when it is up.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        // Worked out anew on each turn, so a signal that interrupts poll() does not lengthen the
        // wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, events, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        // Errors and hang-ups also count as ready; the send or receive that follows then reports
        // the cause.
        if (polled > 0)
            return true;
        if (polled < 0 && errno != EINTR)
            return false;
    }
}

HttpAnswer Exchange(int fd, int port, const std::string& path, SteadyClock::time_point deadline) {
    HttpAnswer answer;
    const sockaddr_in address = LocalAddress(port);
    // EINPROGRESS means that the connection is still being made. If it fails later, the error
    // comes out of the send below.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        answer.error = std::string("cannot connect: ") + std::strerror(errno);
        return answer;
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(fd, POLLOUT, deadline)) {
            answer.error = "timed out sending";
            return answer;
        }
        const ssize_t wrote =
            ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
            answer.error = std::string("cannot send: ") + std::strerror(errno);
            return answer;
        }
        // An interrupted or not yet possible send adds nothing, and the loop waits again with the
        // same bytes.
        sent += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    std::string received;
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            answer.error = "timed out reading";
            return answer;
        }
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0)
            break;
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            answer.error = std::string("cannot read: ") + std::strerror(errno);
            return answer;
        }
        if (got > 0)
            received.append(buffer, static_cast<std::size_t>(got));
    }
    // Without a blank line this is npos: everything received then goes into the headers and the
    // body stays empty.
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (received.compare(0, 9, "HTTP/1.1 ") != 0 && received.compare(0, 9, "HTTP/1.0 ") != 0) {
        answer.error = "not an HTTP answer: " + received.substr(0, 80);
        return answer;
    }
    // The version and its space take 9 characters, and atoi stops after the digits: "HTTP/1.0 200
    // OK" gives 200.
    answer.status = std::atoi(received.c_str() + 9);
    answer.headers = received.substr(0, headEnd);
    if (headEnd != std::string::npos)
        answer.body = received.substr(headEnd + 4);
    return answer;
}

} // namespace

HttpAnswer HttpGet(int port, const std::string& path, std::chrono::milliseconds allowed) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        HttpAnswer answer;
        answer.error = std::string("cannot make a socket: ") + std::strerror(errno);
        return answer;
    }
    // Exchange() leaves the descriptor open on all its return paths, so the one close below serves
    // them all.
    HttpAnswer answer = Exchange(fd, port, path, SteadyClock::now() + allowed);
    ::close(fd);
    return answer;
}

int FreeLocalPort() {
    // Binding to port 0 makes the system pick a free port, which getsockname() then tells. The
    // socket never listens and is closed before the return, so the port is not reserved; -1 means
    // that a step failed.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LocalAddress(0);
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
