/*
 * Lists this user's processes from /proc, and signals or awaits single ones through pidfds.
 * ListOwnProcesses keeps the ids whose owner matches and whose executable link can be read. To act
 * on one, a caller turns its id into a ProcessHandle, which SendCloseRequest, KillProcess and
 * WaitForExit take; with an invalid handle they return false.
 */
#include "processes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace valdex {
namespace {

// What the kernel appends to the link of an executable whose file has since been removed or
// replaced, as a reinstall does. The copy still carries the name it was started under.
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::vector<int> ProcessIds() {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        int pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The number must fill the whole name, so entries such as "self" or "12ab" are passed
        // over.
        if (error == std::errc() && end == name.data() + name.size() && pid > 0)
            pids.push_back(pid);
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool OwnedByThisUser(int pid) {
    struct stat info {};
    const std::string path = "/proc/" + std::to_string(pid);
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

bool ReadImageName(const std::string& exeLink, std::string& imageName) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(exeLink.c_str(), target, sizeof target);
    // readlink cuts a long target without an error and adds no NUL; a full buffer may hold a cut
    // path, so it counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return false;
    std::string path(target, static_cast<std::size_t>(length));
    if (path.ends_with(kDeletedSuffix))
        path.resize(path.size() - kDeletedSuffix.size());
    // "/usr/bin/app (deleted)" has become "/usr/bin/app" here and gives "app"; without a slash,
    // npos + 1 is 0 and the whole text stays.
    imageName = path.substr(path.find_last_of('/') + 1);
    return !imageName.empty();
}

bool SendSignal(const ProcessHandle& process, int signal) {
    return process.valid() &&
           ::syscall(SYS_pidfd_send_signal, process.fd(), signal, nullptr, 0) == 0;
}

} // namespace

std::vector<ProcessInfo> ListOwnProcesses() {
    std::vector<ProcessInfo> processes;
    for (const int pid : ProcessIds()) {
        ProcessInfo process{pid, {}};
        if (OwnedByThisUser(pid) &&
            ReadImageName("/proc/" + std::to_string(pid) + "/exe", process.imageName))
            processes.push_back(std::move(process));
    }
    return processes;
}

std::string OwnImageName() {
    std::string imageName;
    ReadImageName("/proc/self/exe", imageName);
    return imageName;
}

int OwnProcessId() {
    return static_cast<int>(::getpid());
}

ProcessHandle::~ProcessHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before it is overwritten, or it would leak.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ProcessHandle ProcessHandle::ForProcess(int pid) {
    // The handle is bound to whichever process has the id at this moment; a failed call gives -1,
    // an invalid handle.
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    return ProcessHandle(fd >= 0 ? static_cast<int>(fd) : -1);
}

bool SendCloseRequest(const ProcessHandle& process) {
    return SendSignal(process, SIGTERM);
}

bool KillProcess(const ProcessHandle& process) {
    return SendSignal(process, SIGKILL);
}

// A pidfd becomes readable when its process ends, whether or not its parent has reaped it.
bool WaitForExit(const ProcessHandle& process, int timeoutMs) {
    if (!process.valid())
        return false;
    using Clock = std::chrono::steady_clock;
    // The deadline is set once, so a wait interrupted by signals resumes with the time left
    // instead of starting over.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watch{process.fd(), POLLIN, 0};
        // The lower limit of 0 matters because poll takes a negative timeout as no limit; a
        // deadline already past makes it look once and return.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        // A timeout and a poll error both end in false; only an interrupted call goes round again.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace valdex
