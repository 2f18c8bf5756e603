#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace valdex::test {

// A text's lines without their ends, as a test compares what a program said line by line.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace valdex::test
