/*
 * Prints messages to standard error, passing the length because a string_view need not be
 * null-terminated.
 */
#include "problem_report.h"

#include <cstdio>

namespace valdex {

void ReportProblem(std::string_view reason) {
    std::fprintf(stderr, "valdex4: %.*s\n", static_cast<int>(reason.size()), reason.data());
}

void ReportOutcome(std::string_view outcome) {
    ReportProblem(outcome);
}

} // namespace valdex
