/*
 * Parses one integer in a single forward pass, testing the length before each read, so the view
 * needs no terminator.
 */
#include "integer_value.h"

#include <climits>
#include <cstdint>

namespace valdex {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int IntegerValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Past INT_MAX the value only needs to stay out of every valid range.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(INT_MAX) + 1;
    std::int64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        // Clamping inside the loop keeps the next step within 64 bits however many digits follow:
        // 99999999999 ends at 2147483648.
        if (value > kLimit)
            value = kLimit;
    }
    // The negated limit is exactly INT_MIN, so only the positive side needs a cut.
    if (negative)
        return static_cast<int>(-value);
    return value >= kLimit ? INT_MAX : static_cast<int>(value);
}

} // namespace valdex
