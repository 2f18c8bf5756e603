#pragma once

#include <string_view>

namespace valdex {

// Tells whoever runs the program, on standard error, why something failed ("valdex4: " and the
// reason). Message boxes and the design's files keep their own fixed texts.
void ReportProblem(std::string_view reason);

// Tells, the same way, what a step did that the operator or the scheduler's mail should see
// even when nothing failed (hours exported, forwarded or imported).
void ReportOutcome(std::string_view outcome);

} // namespace valdex
