#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace valdex {

// Turns the signals that ask the program to close into a call on the user-interface thread:
// SIGTERM (sent by a newer copy), SIGINT (Ctrl+C) and SIGHUP (the terminal was closed). The
// signal handler only writes a byte to a pipe; a socket notifier on the pipe calls onRequest from
// the event loop, where it is safe to close windows. While the object lives, these signals no
// longer end the process by themselves. SIGINT and SIGHUP stay ignored when the program was
// started with them ignored (nohup, a background job of a script). One object at a time: a
// second one stays uninstalled.
class TerminationRequest final {
  public:
    explicit TerminationRequest(std::function<void()> onRequest);
    ~TerminationRequest();
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

    bool installed() const { return m_notifier != nullptr; }
    // Readable from the first close request on, whether or not it has been taken: waits that
    // run outside the event loop (the forwarding at the end of a run) watch it to end at once.
    // -1 when not installed.
    int closeRequestedFd() const { return installed() ? m_latchReadFd : -1; }

  private:
    static constexpr std::array kCloseSignals{SIGTERM, SIGINT, SIGHUP};

    bool takeSignals();
    void restoreSignals();
    void takeRequests();

    std::function<void()> m_onRequest;
    int m_readFd = -1;
    int m_writeFd = -1;
    int m_latchReadFd = -1;
    int m_latchWriteFd = -1;
    // Per signal of kCloseSignals: whether this object handles it, and the action it replaced.
    std::array<bool, kCloseSignals.size()> m_taken{};
    std::array<struct sigaction, kCloseSignals.size()> m_previous{};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace valdex
