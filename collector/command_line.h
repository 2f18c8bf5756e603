#pragma once

#include "polling/run_options.h"

#include <string>

namespace valdex {

// The command line after the program's name, read by the program's rule: the first word is
// dropped and the rest trimmed; nothing left is manual mode, and the first word of what is left
// is the second word, which sets the run's options.
struct CommandLineSplit {
    bool manualMode = true;
    RunOptions options;
};

CommandLineSplit SplitCommandLine(const std::string& line);

} // namespace valdex
