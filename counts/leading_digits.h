#pragma once

#include <cstddef>
#include <string_view>

namespace valdex {

// How many ASCII digits the text starts with.
inline std::size_t LeadingDigits(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    return digits;
}

} // namespace valdex
