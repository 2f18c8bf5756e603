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

namespace {

// Calls `use` with each written entry: positions start to end - 1 that the list holds.
template <typename Use>
void ForEachWritten(const EntryList& list, Use use) {
    const int end = std::min(list.end, EntryList::kCapacity);
    for (int p = std::max(list.start, 0); p < end; ++p)
        use(list.at[static_cast<std::size_t>(p)]);
}

} // namespace

void AppendHourLines(const EntryList& list, std::string& output) {
    ForEachWritten(list, [&output](const DumpEntry& entry) { output += HourLine(entry); });
}

std::vector<WrittenHour> WrittenHours(const EntryList& list, BoxVersion version) {
    std::vector<WrittenHour> hours;
    ForEachWritten(list, [&hours, version](const DumpEntry& entry) {
        const bool mark = version == BoxVersion::One && entry.powerOut;
        hours.push_back({entry.day, entry.hour, mark ? 0 : entry.count, entry.marks});
    });
    return hours;
}

} // namespace valdex
