#pragma once

#include "entry_list.h"

#include <optional>
#include <string_view>

namespace valdex {

// The two entry line formats a unit can send.
enum class BoxVersion { One, Two };

// The unit version setting, compared as text; anything but "1" and "2" is unknown.
std::optional<BoxVersion> ParseBoxVersion(std::string_view text);

enum class ParseStatus { TooShort, Rejected, Parsed };

// The unit's framing before the entry lines: the first 17 characters, or all of a shorter text.
std::string_view DumpHead(std::string_view text);

// Reads the entry lines between the 17-character head and the 4-character tail into `list`
// (at most 256 entries; `end` is set to their number). The whole text is rejected when one
// line is not day, TAB, hour, TAB, count, when white space comes before the first line (stray
// bytes moved the head), or when the unit version is unknown (nullopt).
ParseStatus ParseDump(std::string_view text, std::optional<BoxVersion> version, EntryList& list);

} // namespace valdex
