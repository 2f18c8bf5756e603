/*
 * Parses a decimal number in one pass over the text, carrying the value in a long long and
 * clamping it to int at the end.
 */
#include "leading_int.h"

#include <climits>

namespace valdex {

int LeadingInt(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size() &&
           (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r')))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    long long value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10 + (text[position] - '0');
        // Capping after each digit keeps the next multiplication from overflowing; the one above
        // INT_MAX is the magnitude INT_MIN needs.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

} // namespace valdex
