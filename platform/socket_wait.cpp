#include "socket_wait.h"

#include <cerrno>
#include <poll.h>

namespace valdex {
namespace {

short Events(SocketReady ready) {
    switch (ready) {
    case SocketReady::Read:
        return POLLIN;
    case SocketReady::Write:
        return POLLOUT;
    case SocketReady::ReadOrWrite:
        return POLLIN | POLLOUT;
    }
    return POLLIN;
}

// Milliseconds to the deadline, rounded up so that the wait never ends just before it.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

} // namespace

SocketWait WaitForSocket(int fd, SocketReady ready, std::chrono::steady_clock::time_point deadline,
                         int stopFd) {
    pollfd fds[2] = {{fd, Events(ready), 0}, {stopFd, POLLIN, 0}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int timeout = MillisecondsLeft(deadline);
        const int result = ::poll(fds, count, timeout);
        if (result < 0 && errno != EINTR)
            return SocketWait::Failed;
        if (result > 0 && count == 2 && fds[1].revents != 0)
            return SocketWait::Stopped;
        if (result > 0)
            return SocketWait::Ready;
        // A long wait goes in slices of a minute at most; only the deadline ends it.
        if (result == 0 && std::chrono::steady_clock::now() >= deadline)
            return SocketWait::TimedOut;
    }
}

} // namespace valdex
