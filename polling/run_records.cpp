#include "run_records.h"

namespace valdex {

// Only a unit whose dump was saved moves its last-dump time on: the next run counts that unit's
// hours from it, so hours never saved stay after it.
std::optional<std::array<CalTime, kUnitSlots>> SavedDumpTimes(const RunRecords& records) {
    if (records.unitCount == 0 || !records.anyDumpDone)
        return std::nullopt;
    std::array<CalTime, kUnitSlots> times{};
    for (std::size_t unit = 0; unit < times.size(); ++unit) {
        if (records.unitDone[unit] && records.unitDumped[unit])
            times[unit] = records.newDumpTime[unit];
    }
    return times;
}

} // namespace valdex
