#pragma once

#include "counts/output_lines.h"
#include "counts/shift_hours.h"

#include <string>
#include <string_view>
#include <vector>

namespace valdex {

// What the text of one unit file brings into the archive.
struct UnitFileContent {
    bool ok = true;
    // Why the file cannot be imported at all, e.g. "line 7: the hour is not a number from 0 to 23".
    std::string reason;
    // The text is the dump as received (it ends at the unit's prompt): it is kept as a raw dump
    // and has no hours.
    bool raw = false;
    // Each hour once, in file order, and the line each stands on.
    std::vector<WrittenHour> hours;
    std::vector<int> hourLines;
    // One line per hour line whose label stood earlier in the file, which is left out: "line 9:
    // day 040 10:00 stands on line 3 already; counted once, with line 3's count 12, not 23".
    std::vector<std::string> repeats;
};

// Reads a unit file's text for the import, any bytes: its hour lines (ReadUnitFileHours), each
// label dated from `written`, the unit's date when the file was written. A label that stands
// twice counts once, with its first line's count, and is named in repeats; a label without a
// date in written's year or the one before makes the file fail. Pure: no I/O, no clock.
UnitFileContent ParseUnitFileText(std::string_view text, Today written);

} // namespace valdex
