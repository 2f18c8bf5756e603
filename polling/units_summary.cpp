#include "units_summary.h"

namespace valdex {

UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount) {
    if (found == known)
        return {};
    if (unitCount == 0)
        return {true, "No Units Found\r\n", -1};
    if (found.size() < known.size())
        return {true, "Some Units Couldn't Be Found\r\n", 5};
    if (found.size() > known.size())
        return {true, "New Units Found\r\n", 4};
    return {true, "Units ID Changed\r\n", 4};
}

} // namespace valdex
