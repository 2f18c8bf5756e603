#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace valdex {

// Turns SIGTERM into a call on the user-interface thread. The signal handler only writes a byte
// to a pipe; a socket notifier on the pipe calls onRequest from the event loop, where it is safe
// to close windows. While the object lives, SIGTERM no longer ends the process by itself. One
// object at a time: a second one stays uninstalled.
class TerminationRequest final {
  public:
    explicit TerminationRequest(std::function<void()> onRequest);
    ~TerminationRequest();
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

    bool installed() const { return m_notifier != nullptr; }

  private:
    void takeRequests();

    std::function<void()> m_onRequest;
    int m_readFd = -1;
    int m_writeFd = -1;
    struct sigaction m_previous {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace valdex
