/*
 * Parses decimal text and then checks the range, so value may already be overwritten when the
 * result is false.
 */
#include "number_text.h"

#include <charconv>

namespace doorsim {

bool ParseInt(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    return status == std::errc() && stop == end && value >= low && value <= high;
}

} // namespace doorsim
