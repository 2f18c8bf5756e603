/*
 * Runs external programs by fork and execv, dropping from root to another account where the
 * ProgramAccount says so. RunProgram collects the output through a pipe and waits for the end,
 * while StartProgram sends it to a log file and returns at once, leaving the caller to stop and
 * reap the child. Both prepare the argument pointers before the fork, because a child forked from
 * a threaded process may not allocate memory safely.
 */
#include "unprivileged_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace valdex::test {
namespace {

// The pointers lead into the strings of text, which must outlive them unchanged. The closing null
// is how execv finds the end.
std::vector<char*> ArgumentPointers(std::vector<std::string>& text) {
    std::vector<char*> pointers;
    pointers.reserve(text.size() + 1);
    for (std::string& argument : text)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child: leaves the working folder and drops to the account; async-signal-safe
// calls only.
bool BecomeAccount(const ProgramAccount& account) {
    // The test's own folder may be closed to the account; the programs take full paths.
    if (::chdir("/") != 0)
        return false;
    if (!account.switchUser)
        return true;
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0;
}

} // namespace

bool UnprivilegedAccount(ProgramAccount& account, std::string& reason) {
    account = {};
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        reason = "running as root, and there is no user \"nobody\" to run PostgreSQL as";
        return false;
    }
    // Copies the ids out, since getpwnam's record may be overwritten by a later call.
    account = {true, nobody->pw_uid, nobody->pw_gid};
    return true;
}

bool RunProgram(const ProgramAccount& account, const std::vector<std::string>& argv,
                std::string& output) {
    output.clear();
    std::vector<std::string> text = argv;
    const std::vector<char*> pointers = ArgumentPointers(text);
    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        output = "cannot make a pipe";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(pipeEnds[1], STDOUT_FILENO) < 0 || ::dup2(pipeEnds[1], STDERR_FILENO) < 0 ||
            !BecomeAccount(account))
            ::_exit(126);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::array<char, 4096> buffer{};
    // Reads to the end before waiting: a child that writes more than the pipe holds would
    // otherwise block while the parent waits for it.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer.data(), buffer.size());
        if (got > 0)
            output.append(buffer.data(), static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    // A failed fork is handled only here so that both pipe ends are closed on the shared path;
    // with no writer left, the loop above ends at once.
    if (pid < 0) {
        output = "cannot fork";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // This is the raw wait status, not the exit code: exit code 1 shows as 256, and a death by
    // SIGKILL as 9.
    output += "\n" + argv.front() + " ended with status " + std::to_string(status);
    return false;
}

pid_t StartProgram(const ProgramAccount& account, const std::vector<std::string>& argv,
                   const std::string& logPath) {
    std::vector<std::string> text = argv;
    const std::vector<char*> pointers = ArgumentPointers(text);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The parent leaves here, also with -1. Later failures show only as a child that ends with
    // 125, 126 or 127.
    if (pid != 0)
        return pid;
    // Opened before the account changes, so the log can lie in a folder closed to that account.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0 ||
        !BecomeAccount(account))
        ::_exit(126);
    // Set after the switch, which clears it; the parent may have ended before it was set.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(125);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
}

} // namespace valdex::test
