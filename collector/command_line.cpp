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
    if (space == std::string::npos || space == 0)
        return {line, {}};
    CommandLineSplit split;
    split.rest = Trim(line.substr(space));
    split.arg2 = split.rest.substr(0, split.rest.find(' '));
    return split;
}

} // namespace valdex
