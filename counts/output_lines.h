#pragma once

#include "entry_list.h"

#include <string>

namespace valdex {

// One data file line: day of year, hour and count, e.g. "005\t07:00\t042\r\n".
std::string HourLine(const DumpEntry& entry);

// Appends the line of every position from list.start to list.end - 1.
void AppendHourLines(const EntryList& list, std::string& output);

} // namespace valdex
