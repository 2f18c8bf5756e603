#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace valdex::test {

// A program started by a test with no display in its environment (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed), in a given folder, its standard output going to outputPath and its
// standard error to errorPath, or to outputPath as well when errorPath is empty, and its standard
// input read from inputPath when one is given, else the test's own. It starts with
// the default actions for Ctrl+C and the hang-up, whatever started the test.
// The destructor kills and reaps it if it still runs, so a failed test leaves nothing behind.
class ChildProcess final {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workDir, const std::string& outputPath,
                 const std::string& errorPath = {}, const std::string& inputPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // True while the process has not ended; an ended one is left unreaped for waitForExit.
    bool running() const;

    // Waits up to timeoutMs for the process to end and reaps it. status receives the wait status.
    bool waitForExit(int timeoutMs, int& status);

  private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Polls condition every few milliseconds until it holds or timeoutMs has passed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Copies an executable under a new name, ready to run.
bool CopyExecutable(const std::string& from, const std::string& to);

} // namespace valdex::test
