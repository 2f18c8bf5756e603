#include "termination_request.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace valdex {
namespace {

// The signal handler can reach only what is global; it is set while an object is installed.
volatile sig_atomic_t g_requestFd = -1;

void OnTerminationSignal(int) {
    const int savedErrno = errno;
    const char request = 'T';
    // A full pipe already holds a request that has not been taken yet.
    [[maybe_unused]] const ssize_t written = ::write(g_requestFd, &request, 1);
    errno = savedErrno;
}

} // namespace

TerminationRequest::TerminationRequest(std::function<void()> onRequest)
    : m_onRequest(std::move(onRequest)) {
    int fds[2];
    if (g_requestFd != -1 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_requestFd = m_writeFd;

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &m_previous) != 0) {
        g_requestFd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { takeRequests(); });
}

TerminationRequest::~TerminationRequest() {
    if (installed()) {
        ::sigaction(SIGTERM, &m_previous, nullptr);
        g_requestFd = -1;
    }
    m_notifier.reset();
    if (m_readFd != -1)
        ::close(m_readFd);
    if (m_writeFd != -1)
        ::close(m_writeFd);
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
