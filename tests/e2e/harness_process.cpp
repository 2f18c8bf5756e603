/*
 * Starts a program in its own process group, collects its output through non-blocking pipes and
 * measures it when it ends. Start forks and leaves the read ends in the object; ReadFirstLine and
 * Wait then call Pump, which moves whatever has arrived into the two text members. Wait first sees
 * the exit without reaping, reads the CPU time from /proc while the entry still exists, and then
 * calls Reap, which sets m_pid back to -1. That value is what the other methods test to know
 * whether there is a child to signal, wait for or kill.
 */
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <semaphore.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace valdex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> CommandLine(const ProcessSpec& launch) {
    std::vector<std::string> words{launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    return words;
}

// The test's environment with the launch's variables set on top. A fake time preloads libfaketime
// with "@" + the time: the clock starts there when the program starts and runs on from it.
std::vector<std::string> Environment(const ProcessSpec& launch) {
    std::vector<std::pair<std::string, std::string>> settings = launch.env;
    if (!launch.fakeTime.empty()) {
        settings.emplace_back("LD_PRELOAD", VALDEX_E2E_LIBFAKETIME);
        settings.emplace_back("FAKETIME", "@" + launch.fakeTime);
    }
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        bool overridden = false;
        // The "=" belongs to the comparison: a setting named TZ replaces "TZ=UTC" but leaves
        // "TZDIR=/x" alone.
        for (const auto& [name, value] : settings)
            overridden = overridden || text.rfind(name + "=", 0) == 0;
        if (!overridden)
            entries.push_back(text);
    }
    for (const auto& [name, value] : settings)
        entries.push_back(std::string(name).append("=").append(value));
    return entries;
}

// The pointers lead into the strings of texts, so that vector must outlive the result and stay
// unchanged. The closing null is the end mark that exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// utime, stime, cutime and cstime of a process that has exited but is not yet reaped.
double CpuSecondsOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or a ")", so the fields are counted from the
    // last one.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    long long ticks = 0;
    // The first word after the name is field 3, the state; fields 14 to 17 are the four times.
    // With 100 ticks a second, 120 + 30 + 0 + 0 ticks give 1.5 seconds.
    for (int index = 3; index <= 17 && fields >> field; ++index) {
        if (index >= 14)
            ticks += std::atoll(field.c_str());
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Moves what the pipe holds into text; closes it at its end.
void Drain(int& fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // A read of 0 means that no writer is left. EAGAIN means the pipe is empty for now and
        // EINTR that the read was interrupted; both leave it open for the next Pump.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(fd);
            fd = -1;
        }
        return;
    }
}

void CloseBoth(int pipe[2]) {
    for (int side = 0; side < 2; ++side) {
        if (pipe[side] >= 0)
            ::close(pipe[side]);
    }
}

// libfaketime names its semaphore and shared memory after the process and removes them only on
// a normal exit; a killed program would leave them in /dev/shm.
void RemoveFakeTimeObjects(pid_t pid) {
    ::sem_unlink(("/faketime_sem_" + std::to_string(pid)).c_str());
    ::shm_unlink(("/faketime_shm_" + std::to_string(pid)).c_str());
}

} // namespace

ChildProcess::~ChildProcess() {
    // A child that Wait has already reaped has m_pid -1 here. The kill comes first because Reap
    // blocks until the child has ended.
    if (m_pid > 0) {
        KillGroup();
        Reap(nullptr, nullptr);
    }
    for (int fd : {m_stdout, m_stderr}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ChildProcess::Start(const ProcessSpec& launch, std::string& error) {
    std::vector<std::string> words = CommandLine(launch);
    std::vector<std::string> environment = Environment(launch);
    std::vector<char*> argv = Pointers(words);
    std::vector<char*> envp = Pointers(environment);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // O_CLOEXEC, here and on the pipes, keeps these descriptors out of the program that is run;
    // the copies dup2 makes for 0, 1 and 2 do not carry the flag and stay open.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int errFile =
        launch.stderrFile.empty()
            ? -1
            : ::open(launch.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A pipe for standard error is made only when no file was named, so later either errFile or
    // err holds valid descriptors and the other stays at -1.
    if (input < 0 || pipe2(out, O_CLOEXEC) != 0 ||
        (launch.stderrFile.empty() ? pipe2(err, O_CLOEXEC) != 0 : errFile < 0)) {
        error = std::string("cannot set up the child's files: ") + std::strerror(errno);
        CloseBoth(out);
        CloseBoth(err);
        return false;
    }
    m_startedAt = Clock::now();
    m_fakeTime = !launch.fakeTime.empty();
    m_pid = fork();
    if (m_pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // no stray simulator when a test binary is killed
        // The child cannot return an error to the caller, so a missing folder shows up as exit
        // code 127, the same as a program that cannot be run.
        if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0)
            _exit(127);
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(errFile >= 0 ? errFile : err[1], 2);
        // The program is looked up in PATH when its name has no slash, so "sh" works. Coming back
        // from this call means it failed.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(input);
    ::close(out[1]);
    // The parent must give up its copies of the write ends: while it held one, reading the pipe
    // would never reach its end.
    if (errFile >= 0)
        ::close(errFile);
    if (err[1] >= 0)
        ::close(err[1]);
    if (m_pid < 0) {
        error = std::string("fork failed: ") + std::strerror(errno);
        ::close(out[0]);
        if (err[0] >= 0)
            ::close(err[0]);
        return false;
    }
    setpgid(m_pid, m_pid); // also here, so the group exists before any kill
    m_stdout = out[0];
    m_stderr = err[0];
    // Without O_NONBLOCK, Drain would block in read once the pipe is empty and the time limits
    // would not hold.
    for (int fd : {m_stdout, m_stderr}) {
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool ChildProcess::ReadFirstLine(std::string& line, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The text is searched before the clock is checked, so a line that came during the last
        // Pump still counts. It is not removed from the buffer and appears again in the stdoutText
        // that Wait returns.
        const std::size_t end = m_stdoutText.find('\n');
        if (end != std::string::npos) {
            line = m_stdoutText.substr(0, end);
            return true;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // A closed standard output cannot bring a line any more, so there is no point in waiting
        // out the time.
        if (left.count() <= 0 || m_stdout < 0)
            return false;
        Pump(left);
    }
}

// Waits up to wait for output, then takes what the pipes hold.
void ChildProcess::Pump(milliseconds wait) {
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {m_stdout, m_stderr}) {
        if (fd >= 0)
            fds[count++] = pollfd{fd, POLLIN, 0};
    }
    // With both pipes closed there is nothing to poll; sleeping keeps the loop in Wait from
    // spinning while the child still runs.
    if (count == 0) {
        ::usleep(static_cast<useconds_t>(wait.count()) * 1000);
        return;
    }
    ::poll(fds, count, static_cast<int>(wait.count()));
    if (m_stdout >= 0)
        Drain(m_stdout, m_stdoutText);
    if (m_stderr >= 0)
        Drain(m_stderr, m_stderrText);
}

ProcessResult ChildProcess::Wait(milliseconds timeout) {
    ProcessResult result;
    // Nothing was started, or the child was already waited for: the result keeps started at false.
    if (m_pid <= 0)
        return result;
    result.started = true;
    const auto deadline = Clock::now() + timeout;
    siginfo_t info{};
    for (;;) {
        // With WNOHANG, waitid also returns 0 when the child is still running, so si_pid is
        // cleared first and tells the two cases apart. WNOWAIT leaves the child as a zombie, which
        // keeps its /proc entry and its process number.
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid)
            break;
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            KillGroup();
            // SIGKILL takes effect a little later, so this call blocks until the child has really
            // ended and its times are final.
            waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
            break;
        }
        // Emptying the pipes during the wait matters: a child that fills one would block in its
        // write and never exit. The 10 ms also bound how late an exit is noticed while the child
        // is quiet.
        Pump(milliseconds(10));
    }
    result.cpuSeconds = CpuSecondsOf(m_pid);
    int status = 0;
    rusage usage{};
    Reap(&status, &usage);
    result.peakResidentKiB = usage.ru_maxrss;
    result.wallTime = std::chrono::duration_cast<milliseconds>(Clock::now() - m_startedAt);
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Takes what was written between the last Pump and the exit. It does not wait for the pipe's
    // end, because a surviving grandchild may still hold the write end.
    Pump(milliseconds(0));
    result.stdoutText = m_stdoutText;
    result.stderrText = m_stderrText;
    return result;
}

bool ChildProcess::Signal(int signalNumber) const {
    return m_pid > 0 && ::kill(m_pid, signalNumber) == 0;
}

// The negative number addresses the group, whose number equals m_pid because of the setpgid calls
// in Start. Callers check that m_pid is positive first.
void ChildProcess::KillGroup() {
    ::kill(-m_pid, SIGKILL);
}

void ChildProcess::Reap(int* status, rusage* usage) {
    ::wait4(m_pid, status, 0, usage);
    if (m_fakeTime)
        RemoveFakeTimeObjects(m_pid);
    // Once reaped, the number may be given to another process, so it must not be kept for a later
    // kill.
    m_pid = -1;
}

ProcessResult RunProcess(const ProcessSpec& launch, milliseconds timeout) {
    ChildProcess child;
    std::string error;
    if (!child.Start(launch, error)) {
        ProcessResult result;
        result.startError = error;
        return result;
    }
    // The result is complete before child is destroyed, and the destructor then just closes what
    // is left of the pipes.
    return child.Wait(timeout);
}

} // namespace valdex::e2e
