/*
 * Reads a leading integer from text that needs no terminating NUL, holding it at the limits of
 * int.
 */
#include "atoi.h"

#include <algorithm>
#include <climits>

namespace valdex {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int AtoI(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The negative limit is one larger, so "-2147483649" stops at 2147483648 and gives INT_MIN.
    // Capping after each digit keeps the next multiplication well within long long.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        magnitude = std::min(magnitude * 10 + (text[pos] - '0'), limit);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace valdex
