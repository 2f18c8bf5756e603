#pragma once

// End-to-end harness: runs the real binaries (valdex4, doorsim) as child processes, in scratch
// folders, over a pseudo-terminal. No Qt.

#include <chrono>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace valdex::e2e {

inline constexpr const char* kValdex4Path = VALDEX_E2E_VALDEX4;
inline constexpr const char* kDoorsimPath = VALDEX_E2E_DOORSIM;

using std::chrono::milliseconds;

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class ScratchFolder final {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

bool WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path); // empty when missing
bool FileExists(const std::string& path);

struct ProcessSpec {
    std::string program;
    std::vector<std::string> args;
    std::string workDir;                                  // empty: the test's own working folder
    std::vector<std::pair<std::string, std::string>> env; // set on top of the test's environment
    std::string fakeTime;   // "YYYY-MM-DD hh:mm:ss": run with libfaketime, its clock starting there
    std::string stderrFile; // when set, standard error goes there instead of being captured
};

struct ProcessResult {
    bool started = false;
    std::string startError;
    bool timedOut = false; // the harness killed it
    bool exited = false;   // ended by exit rather than by a signal
    int exitCode = -1;
    int signal = 0;
    std::string stdoutText;
    std::string stderrText;
    double cpuSeconds = 0;    // user and system time of the process and the children it waited for
    long peakResidentKiB = 0; // the largest resident memory the process itself ever had
    milliseconds wallTime{0};
};

// A child in a process group of its own, so that a kill reaches whatever it started, with its
// standard output and error captured while Wait runs.
class ChildProcess final {
  public:
    ChildProcess() = default;
    ~ChildProcess(); // kills the group if it is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const ProcessSpec& launch, std::string& error);
    // The first line of standard output, without its line end; false if none comes in time.
    bool ReadFirstLine(std::string& line, milliseconds timeout);
    // Waits up to timeout for the exit, then kills the whole group and reports timedOut. The CPU
    // time is read from /proc before the child is reaped. Exit code 127: it could not be run.
    ProcessResult Wait(milliseconds timeout);
    bool Signal(int signalNumber) const;
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

  private:
    void Pump(milliseconds wait);
    void KillGroup();
    void Reap(int* status, rusage* usage);

    pid_t m_pid = -1;
    bool m_fakeTime = false;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_stdoutText;
    std::string m_stderrText;
    std::chrono::steady_clock::time_point m_startedAt;
};

ProcessResult RunProcess(const ProcessSpec& launch, milliseconds timeout);

// valdex4 in workDir without a display (QT_QPA_PLATFORM=offscreen).
ProcessSpec Valdex4Spec(const std::string& workDir, std::vector<std::string> args = {});

// The simulator, started on a scenario. Its scenario, call counts and standard error (a log)
// live in a scratch folder of its own.
class Doorsim final {
  public:
    Doorsim() = default;
    ~Doorsim();
    Doorsim(const Doorsim&) = delete;
    Doorsim& operator=(const Doorsim&) = delete;

    // Starts doorsim with the scenario text, extra arguments and environment variables set on
    // top of the test's (such as TZ), and waits for the slave path.
    bool Start(const std::string& scenarioText, const std::vector<std::string>& extraArgs = {},
               const std::vector<std::pair<std::string, std::string>>& env = {});
    const std::string& slavePath() const { return m_slavePath; }

    // Calls counted so far: letters a to p and the commands T, D, A. Stop first to be sure the
    // last bytes sent to the line are counted.
    std::map<char, int> Calls() const;
    std::string Log() const;

    // Ends it with SIGTERM (SIGKILL after 5 s); true when it exited with status 0.
    bool Stop();
    // Waits for it to end by itself (idle limit, hang-up), killing it after timeout; true when
    // it exited with status 0 in time.
    bool WaitForExit(milliseconds timeout);
    bool running() const { return m_process.running(); }
    pid_t pid() const { return m_process.pid(); }

  private:
    ScratchFolder m_folder;
    ChildProcess m_process;
    std::string m_slavePath;
};

using IniValues = std::vector<std::pair<std::string, std::string>>;

// valdex4.ini text as ConfigFileText makes it, with PORT=port, the activity log on and box
// version 1 for the simulator's units, then the overrides. Keys are given without "=".
std::string Valdex4IniText(const std::string& port, const IniValues& overrides = {});
bool WriteValdex4Ini(const std::string& folder, const std::string& port,
                     const IniValues& overrides = {});

} // namespace valdex::e2e
