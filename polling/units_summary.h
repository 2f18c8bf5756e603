#pragma once

#include "counts/severity.h"

#include <optional>
#include <string>

namespace valdex {

// The end-of-run comparison of the units found with those of the previous run.
struct UnitsSummary {
    bool differs = false;
    std::string message; // ends in CR LF
    // How the message is shown beside the units; none: it goes to the files only.
    std::optional<Severity> severity;
};

UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount);

} // namespace valdex
