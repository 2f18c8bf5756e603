#pragma once

#include "scenario.h"

#include <string>
#include <vector>

namespace doorsim {

struct RunOptions {
    std::string linkPath;         // symlink to the slave side; empty for none
    std::string statsPath;        // call counts file; empty for none
    int exitAfterIdleSeconds = 0; // 0: serve until a signal
    bool trace = false;           // show the conversation on standard error
    bool countBytes = false;      // at exit, tell how many bytes crossed the line each way
};

struct Options {
    Scenario scenario;
    RunOptions run;
    bool help = false;
};

// Reads the arguments after the program name. Scenario files are read where they are named, so
// settings apply in the order given.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char kUsage[];

} // namespace doorsim
