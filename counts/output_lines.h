#pragma once

#include "entry_list.h"

#include <string>
#include <vector>

namespace valdex {

// One data file line: day of year, hour and count, e.g. "005\t07:00\t042\r\n".
std::string HourLine(const DumpEntry& entry);

// Appends the line of every position from list.start to list.end - 1.
void AppendHourLines(const EntryList& list, std::string& output);

// One hour line as written, with what the correction did to its count.
struct WrittenHour {
    int day = 0;
    int hour = 0;
    int count = 0;
    HourMarks marks{};

    bool operator==(const WrittenHour&) const = default;
};

// The hours AppendHourLines writes, in the same order.
std::vector<WrittenHour> WrittenHours(const EntryList& list);

} // namespace valdex
