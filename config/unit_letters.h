#pragma once

#include <cstddef>

namespace valdex {

// The units on a line answer to the letters a to p.
constexpr char kFirstUnit = 'a';
constexpr char kLastUnit = 'p';
constexpr std::size_t kUnitSlots = 16;

// The slot of units a to p; false for any other letter.
inline bool UnitSlot(char letter, std::size_t& slot) {
    if (letter < kFirstUnit || letter > kLastUnit)
        return false;
    slot = static_cast<std::size_t>(letter - kFirstUnit);
    return true;
}

} // namespace valdex
