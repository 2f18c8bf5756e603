#include "termination_request.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace valdex {
namespace {

// The signal handler can reach only what is global; it is set while an object is installed.
volatile sig_atomic_t g_requestFd = -1;
volatile sig_atomic_t g_latchFd = -1;

void OnCloseSignal(int) {
    const int savedErrno = errno;
    const char request = 'T';
    // A full pipe already holds a request that has not been taken yet.
    [[maybe_unused]] const ssize_t written = ::write(g_requestFd, &request, 1);
    // Nobody reads the latch: one byte keeps it readable, and a full pipe is just as readable.
    [[maybe_unused]] const ssize_t latched = ::write(g_latchFd, &request, 1);
    errno = savedErrno;
}

// Whoever started the program with Ctrl+C or the hang-up ignored meant it to outlive them.
// SIGTERM is always taken: it is how a newer copy asks this one to close.
bool LeftIgnored(int signal) {
    struct sigaction current {};
    return signal != SIGTERM && ::sigaction(signal, nullptr, &current) == 0 &&
           current.sa_handler == SIG_IGN;
}

} // namespace

TerminationRequest::TerminationRequest(std::function<void()> onRequest)
    : m_onRequest(std::move(onRequest)) {
    int fds[2];
    int latch[2];
    if (g_requestFd != -1 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    if (::pipe2(latch, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_latchReadFd = latch[0];
    m_latchWriteFd = latch[1];
    g_requestFd = m_writeFd;
    g_latchFd = m_latchWriteFd;

    if (!takeSignals()) {
        g_requestFd = -1;
        g_latchFd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { takeRequests(); });
}

TerminationRequest::~TerminationRequest() {
    if (installed()) {
        restoreSignals();
        g_requestFd = -1;
        g_latchFd = -1;
    }
    m_notifier.reset();
    for (const int fd : {m_readFd, m_writeFd, m_latchReadFd, m_latchWriteFd}) {
        if (fd != -1)
            ::close(fd);
    }
}

// All or none: a signal that cannot be taken leaves every signal as it was.
bool TerminationRequest::takeSignals() {
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < kCloseSignals.size(); ++index) {
        if (LeftIgnored(kCloseSignals[index]))
            continue;
        if (::sigaction(kCloseSignals[index], &action, &m_previous[index]) != 0) {
            restoreSignals();
            return false;
        }
        m_taken[index] = true;
    }
    return true;
}

void TerminationRequest::restoreSignals() {
    for (std::size_t index = 0; index < kCloseSignals.size(); ++index) {
        if (m_taken[index])
            ::sigaction(kCloseSignals[index], &m_previous[index], nullptr);
        m_taken[index] = false;
    }
}

// Several signals before the loop turns make one request.
void TerminationRequest::takeRequests() {
    char requests[64];
    while (::read(m_readFd, requests, sizeof requests) > 0) {
    }
    if (m_onRequest)
        m_onRequest();
}

} // namespace valdex
