#pragma once

#include <string>

namespace valdex {

// The end-of-run comparison of the units found with those of the previous run.
struct UnitsSummary {
    bool differs = false;
    std::string message; // ends in CR LF
    int image = -1;      // tree image of the message item; -1 for no item
};

UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount);

} // namespace valdex
