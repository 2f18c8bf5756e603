#pragma once

#include <chrono>

namespace valdex {

// What a socket is waited for: to be readable, writable or either.
enum class SocketReady { Read, Write, ReadOrWrite };

enum class SocketWait {
    Ready,    // the socket is ready as asked, or has failed (the next call on it says how)
    TimedOut, // the deadline passed first
    Stopped,  // the stop descriptor became readable first
    Failed,   // the wait itself failed
};

// Waits for a socket without a busy loop. stopFd, when not -1, ends the wait as soon as it is
// readable: a close request's pipe, so that a signal ends a wait the event loop does not run.
// An interrupted wait goes on with the time that is left.
SocketWait WaitForSocket(int fd, SocketReady ready, std::chrono::steady_clock::time_point deadline,
                         int stopFd);

} // namespace valdex
