#pragma once

#include <string>
#include <vector>

namespace valdex {

// A running process and the base name of its executable.
struct ProcessInfo {
    int pid = 0;
    std::string imageName;
};

// The processes of this user in ascending process id, each with the base name of its executable.
// A process whose executable cannot be read is left out: zombies, kernel threads and processes
// that are not ours to inspect.
std::vector<ProcessInfo> ListOwnProcesses();

// The base name of this program's executable, or "" when it cannot be read.
std::string OwnImageName();

int OwnProcessId();

// A process held by a pidfd, so that signals and waits reach exactly that process even after its
// id has been given to another one.
class ProcessHandle final {
  public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // An invalid handle when the process does not exist (any more) or cannot be opened.
    static ProcessHandle ForProcess(int pid);

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

  private:
    explicit ProcessHandle(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Asks the process to close (SIGTERM). Returns whether the request was delivered.
bool SendCloseRequest(const ProcessHandle& process);

// Ends the process without asking (SIGKILL). Returns whether the signal was delivered.
bool KillProcess(const ProcessHandle& process);

// Waits up to timeoutMs for the process to end. Returns whether it has ended.
bool WaitForExit(const ProcessHandle& process, int timeoutMs);

} // namespace valdex
