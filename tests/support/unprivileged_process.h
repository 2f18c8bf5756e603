#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace valdex::test {

// The account the PostgreSQL programs run under: they refuse to run as root, so a test running
// as root hands them to "nobody"; any other user runs them as itself.
struct ProgramAccount {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account to use, or false with the reason when root has no "nobody" to switch to.
bool UnprivilegedAccount(ProgramAccount& account, std::string& reason);

// Runs argv[0] (a full path) to its end under the account; output gets its standard output and
// standard error. True when it exited with status 0.
bool RunProgram(const ProgramAccount& account, const std::vector<std::string>& argv,
                std::string& output);

// Starts argv[0] under the account with its output appended to logPath, and returns its pid (-1
// when fork fails). It is killed when the thread that started it ends, so a crashed test leaves
// no program behind.
pid_t StartProgram(const ProgramAccount& account, const std::vector<std::string>& argv,
                   const std::string& logPath);

} // namespace valdex::test
