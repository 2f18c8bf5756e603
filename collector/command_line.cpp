/*
 * Splits the command line into manual mode or the options its second word sets.
 */
#include "command_line.h"

namespace valdex {
namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

} // namespace

CommandLineSplit SplitCommandLine(const std::string& line) {
    const auto space = line.find(' ');
    // Of these lines only a wholly empty one is manual mode; one that starts with a space is not.
    if (space == std::string::npos || space == 0)
        return {.manualMode = line.empty(), .options = {}};
    const std::string rest = Trim(line.substr(space));
    // For "a b c" the rest is "b c" and the word passed on is "b".
    return {.manualMode = rest.empty(),
            .options = RunOptionsFromSecondWord(rest.substr(0, rest.find(' ')))};
}

} // namespace valdex
