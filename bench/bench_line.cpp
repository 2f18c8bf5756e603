/*
 * Opens a pseudo-terminal pair and holds both ends until destruction. Open sets the slave raw,
 * makes the master non-blocking and keeps the slave's path for the receiver; Unread asks the
 * slave's own descriptor how much input waits.
 */
#include "bench_line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace valdex::bench {

BenchLine::~BenchLine() {
    // -1 marks an end that was not opened. Ends left by an Open that failed halfway are closed
    // here too.
    for (int fd : {m_master, m_slave}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool BenchLine::Open(std::string& error) {
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        error = std::string("openpty failed: ") + std::strerror(errno);
        return false;
    }
    char path[PATH_MAX];
    termios settings{};
    if (::ttyname_r(m_slave, path, sizeof path) != 0 || ::tcgetattr(m_slave, &settings) != 0) {
        error = std::string("cannot read the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = path;
    cfmakeraw(&settings);
    ::tcsetattr(m_slave, TCSANOW, &settings);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

long long BenchLine::Unread() const {
    int count = 0;
    // A failed ioctl counts as nothing unread.
    return ::ioctl(m_slave, FIONREAD, &count) == 0 ? count : 0;
}

} // namespace valdex::bench
