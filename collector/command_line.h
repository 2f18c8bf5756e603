#pragma once

#include <string>

namespace valdex {

// The command line after the program's name, split by the program's rule: the first word is
// dropped, the rest is trimmed, and its first word is the second word.
struct CommandLineSplit {
    std::string rest; // the line as the split leaves it; empty means manual mode
    std::string arg2; // the second word, or empty
};

CommandLineSplit SplitCommandLine(const std::string& line);

} // namespace valdex
