#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace valdex {

// One hour line of a unit file: the line it stands on (from 1), its label and its count.
struct FileHour {
    int line = 0;
    int day = 0; // day of the year, 1 January being 0
    int hour = 0;
    int count = 0;

    bool operator==(const FileHour&) const = default;
};

// The hours of a unit file in file order, or the first line that is not an hour line and why.
struct UnitFileHours {
    bool ok = true;
    int line = 0; // the line at fault, from 1; 0 when ok
    std::string reason;
    std::vector<FileHour> hours;
};

// Reads a unit file as the collector writes it: the dump's 17-character head, then one line per
// hour, "005\t07:00\t042\r\n". A raw file, the dump as received, ends at the unit's prompt '>':
// its 4-character tail holds no hours, and a count may carry the power-out mark of the second
// line format ("017\tX"), the count staying as the unit sent it. Blank lines are skipped; a text
// no longer than the head has no hours.
UnitFileHours ReadUnitFileHours(std::string_view text);

} // namespace valdex
