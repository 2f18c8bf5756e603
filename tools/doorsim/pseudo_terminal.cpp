/*
 * Opens the pseudo-terminal pair and publishes its slave side under a symlink. Both classes give
 * up what they hold in their destructors, and Close and Remove may run again without effect,
 * because they reset the descriptors to -1 and clear the link path. Open and Make return false
 * with a text in error when a step fails.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace doorsim {
namespace {

bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// readlink writes no terminating zero, so the string is built from the returned length. A path
// that is gone or is no link gives an empty string.
std::string LinkTarget(const std::string& path) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    Close();
}

bool PseudoTerminal::Open(std::string& error) {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty failed: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    // Raw on both sides: a slave left in cooked mode would echo our own output back to us.
    const bool ready = MakeRaw(m_master) && MakeRaw(m_slave) &&
                       fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK) == 0 &&
                       fcntl(m_master, F_SETFD, FD_CLOEXEC) == 0 &&
                       fcntl(m_slave, F_SETFD, FD_CLOEXEC) == 0;
    if (!ready) {
        // The message is made before Close, whose own system calls could overwrite errno.
        error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

void PseudoTerminal::Close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = -1;
    m_master = -1;
}

SlaveLink::~SlaveLink() {
    Remove();
}

bool SlaveLink::Make(const std::string& linkPath, const std::string& target, std::string& error) {
    struct stat info {};
    // lstat looks at the link itself. A link left by an earlier run often points at a device that
    // is gone, and stat would report it as missing, after which symlink would fail.
    if (lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            error = linkPath + " exists and is not a symlink";
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = "cannot make the link " + linkPath + ": " + std::strerror(errno);
        return false;
    }
    m_linkPath = linkPath;
    m_target = target;
    return true;
}

void SlaveLink::Remove() {
    if (!m_linkPath.empty() && LinkTarget(m_linkPath) == m_target)
        ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

} // namespace doorsim
