#pragma once

#include <chrono>
#include <string>

namespace doorsim {

// One write to the line, or the line vanishing.
struct Piece {
    std::chrono::milliseconds delay{0}; // wait after the previous piece is out
    std::string bytes;
    bool hangUp = false;
};

} // namespace doorsim
