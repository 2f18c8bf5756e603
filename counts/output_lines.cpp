#include "output_lines.h"

#include <algorithm>
#include <cstdio>

namespace valdex {

std::string HourLine(const DumpEntry& entry) {
    // Room for three ints in full plus the fixed characters.
    char line[48];
    const int length = std::snprintf(line, sizeof line, "%03d\t%02d:00\t%03d\r\n", entry.day,
                                     entry.hour, entry.count);
    return std::string(line, static_cast<std::size_t>(std::max(length, 0)));
}

void AppendHourLines(const EntryList& list, std::string& output) {
    const int end = std::min(list.end, EntryList::kCapacity);
    for (int p = std::max(list.start, 0); p < end; ++p)
        output += HourLine(list.at[static_cast<std::size_t>(p)]);
}

} // namespace valdex
