#pragma once

#include "count_archive.h"

#include <string>
#include <string_view>

namespace valdex {

// The first line of a CSV export of hours.
inline constexpr std::string_view kCsvHeader = "store,unit,date,hour,count,flags\r\n";

// Appends text as one CSV field: quoted, with its quotes doubled, when it holds a comma, a
// double quote, CR or LF; as it is otherwise.
void AppendCsvField(std::string_view text, std::string& out);

// Appends what the correction did to an hour as words joined by a space: "zero-filled",
// "merged", "gap-filled"; nothing for an hour counted as is.
void AppendFlagWords(const HourMarks& marks, std::string& out);

// Appends the line of one hour, CRLF included. storeField is the store's name already made a
// field by AppendCsvField, so an export quotes it once rather than on every line.
void AppendHourRow(std::string_view storeField, const ArchivedHour& hour, std::string& out);

} // namespace valdex
