#pragma once

#include "dump_parse.h"
#include "entry_list.h"

#include <string>
#include <vector>

namespace valdex {

// One data file line: day of year, hour and count, e.g. "005\t07:00\t042\r\n".
std::string HourLine(const DumpEntry& entry);

// Appends the line of every position from list.start to list.end - 1.
void AppendHourLines(const EntryList& list, std::string& output);

// One hour line as written, with what it went through.
struct WrittenHour {
    int day = 0;
    int hour = 0;
    int count = 0; // what the unit counted: the line's count, but 0 for a power-out mark
    HourMarks marks{};

    bool operator==(const WrittenHour&) const = default;
};

// The hours AppendHourLines writes, in the same order. A version "1" power-out entry the
// correction left in place keeps the unit's mark 255 in its line, which is no count: its hour
// counts 0.
std::vector<WrittenHour> WrittenHours(const EntryList& list, BoxVersion version);

} // namespace valdex
