#pragma once

#include <string_view>

namespace valdex {

// The integer value of the start of a text, as the C library's atoi reads it: leading blanks,
// an optional sign, decimal digits up to the first other character; no digits give 0. Values
// beyond the range of int are held at its limits instead of overflowing. Configuration values,
// unit time texts and dump entries are all read this way.
int AtoI(std::string_view text);

} // namespace valdex
