#pragma once

#include <string_view>

namespace valdex {

// The integer value of a piece of dump text: leading white space skipped, an optional sign,
// then decimal digits as far as they go; no digits give 0. Values beyond int saturate.
int IntegerValue(std::string_view text);

} // namespace valdex
