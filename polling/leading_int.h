#pragma once

#include <string_view>

namespace valdex {

// The integer value of the start of a text, as the C library's atoi reads it: leading white
// space skipped, an optional sign, then decimal digits as far as they go; no digits give 0.
// Values beyond the range of int are clamped instead of overflowing.
int LeadingInt(std::string_view text);

} // namespace valdex
