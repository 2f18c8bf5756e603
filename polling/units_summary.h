#pragma once

#include "counts/severity.h"

#include <string>

namespace valdex {

// The end-of-run comparison of the units found with those of the previous run.
struct UnitsSummary {
    bool differs = false;
    std::string message; // ends in CR LF
    // How the message is shown beside the units.
    Severity severity = Severity::Information;
    // The letters behind the message: known from the previous run but not found now, and found
    // now but not known, each in letter order.
    std::string missing;
    std::string added;
};

// A run in which no unit answered always says so, also when none was known: a silent line must
// not look like a run with nothing to report.
UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount);

} // namespace valdex
