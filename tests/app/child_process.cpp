/*
 * Starts a program with fork and execve, polls for its end and reaps it once. m_pid and m_reaped
 * carry the state between calls: once waitForExit has reaped the process, no later call signals or
 * waits for that pid, which the system may have given to another process. A child that fails
 * before its program starts exits with 127, so the test sees that as an exit status and not as a
 * failed start.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace valdex::test {
namespace {

// The "=" belongs to the match: QT_QPA_PLATFORMTHEME=x stays in the environment.
bool IsDisplayVariable(const char* entry) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

std::vector<char*> EnvironmentWithoutDisplay() {
    // The pointers lead into the test's own environment; no text is copied.
    std::vector<char*> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsDisplayVariable(*entry))
            variables.push_back(*entry);
    }
    variables.push_back(nullptr);
    return variables;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workDir, const std::string& outputPath,
                           const std::string& errorPath, const std::string& inputPath) {
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argvText, which must not change from here to execve.
    for (std::string& argument : argvText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> environment = EnvironmentWithoutDisplay();

    m_pid = ::fork();
    // The parent leaves here, also when fork failed: m_pid is then -1 and started() is false.
    if (m_pid != 0)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // One shared descriptor means one file offset, so the two streams do not overwrite each other.
    const int error =
        errorPath.empty() ? output : ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || error < 0 || ::chdir(workDir.c_str()) != 0 ||
        ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0)
        ::_exit(127);
    // Opened after chdir, so a relative inputPath counts from workDir; the output paths count from
    // the test's folder.
    const int input = inputPath.empty() ? STDIN_FILENO : ::open(inputPath.c_str(), O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0)
        ::_exit(127);
    ::execve(program.c_str(), argv.data(), environment.data());
    ::_exit(127);
}

ChildProcess::~ChildProcess() {
    if (!started() || m_reaped)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool ChildProcess::running() const {
    if (!started() || m_reaped)
        return false;
    // Zeroed because si_pid stays 0 when WNOHANG finds nothing ended.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

bool ChildProcess::waitForExit(int timeoutMs, int& status) {
    if (!started() || m_reaped)
        return false;
    const bool ended = WaitUntil(
        [this, &status] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
    // After a timeout this stays false, so the destructor still kills the process.
    m_reaped = ended;
    return ended;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition comes before the clock, so a timeout of 0 still tests it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool CopyExecutable(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return false;
    std::filesystem::permissions(to, std::filesystem::perms::owner_all, error);
    return !error;
}

} // namespace valdex::test
