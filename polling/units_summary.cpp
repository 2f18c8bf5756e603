#include "units_summary.h"

namespace valdex {

UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount) {
    if (found == known)
        return {};
    if (unitCount == 0)
        return {true, "No Units Found\r\n", std::nullopt};
    if (found.size() < known.size())
        return {true, "Some Units Couldn't Be Found\r\n", Severity::Error};
    if (found.size() > known.size())
        return {true, "New Units Found\r\n", Severity::Warning};
    return {true, "Units ID Changed\r\n", Severity::Warning};
}

} // namespace valdex
