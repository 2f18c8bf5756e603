#pragma once

#include "count_archive.h"

#include <string>
#include <string_view>

namespace valdex {

// The first line of a CSV export of hours.
// `start` is the local time the hour began with its UTC offset, which tells the two hours of a
// night when the clocks go back apart: 2026-10-25T02:00+02:00, then 2026-10-25T02:00+01:00.
inline constexpr std::string_view kCsvHeader = "store,unit,date,hour,count,flags,start\r\n";

// Appends text as one CSV field: quoted, with its quotes doubled, when it holds a comma, a
// double quote, CR or LF; as it is otherwise.
void AppendCsvField(std::string_view text, std::string& out);

// Appends text that comes from outside the program (the store's name) as one CSV field, as
// AppendCsvField does, but one beginning with =, +, -, @, TAB or CR gets an apostrophe in front,
// so that a spreadsheet shows it as text instead of running it as a formula. The program's own
// values ("+12 min") stay as they are.
void AppendCsvText(std::string_view text, std::string& out);

// Appends what an hour went through as words joined by a space: "zero-filled", "merged",
// "gap-filled" for what the correction did to its count, "outage" when the unit marked a power
// outage in it; nothing for an hour counted as is.
void AppendFlagWords(const HourMarks& marks, std::string& out);

// Appends an instant as ISO 8601 local time with its offset, to the minute.
void AppendLocalStart(CalTime start, int utcOffsetMinutes, std::string& out);

// Appends the line of one hour, CRLF included. storeField is the store's name already made a
// field by AppendCsvText, so an export quotes it once rather than on every line.
void AppendHourRow(std::string_view storeField, const ArchivedHour& hour, std::string& out);

} // namespace valdex
