#pragma once

#include <string_view>

namespace valdex {

// Tells whoever runs the program, on standard error, why something failed ("valdex4: " and the
// reason). Message boxes and the design's files keep their own fixed texts.
void ReportProblem(std::string_view reason);

} // namespace valdex
