#pragma once

#include "platform/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace valdex {

// When a unit's clock was last read, and the UTC offset in force then: valdex4 set the unit's
// clock to the local time of that moment, and the unit's clock has run on from it without
// daylight saving.
struct LastDump {
    CalTime instant = 0; // zero: no last dump
    int utcOffsetSeconds = 0;

    bool operator==(const LastDump&) const = default;
};

// "LAST_DUMP_AT_A=" for letter 'a'. Its value is the exact instant with its offset, e.g.
// "2026-10-25T02:05:13+02:00", which LAST_DUMP_TIME_A's local hour cannot tell apart from the
// same hour an hour later when the clocks go back.
std::string LastDumpAtKey(char letter);

// An exact value "YYYY-MM-DDThh:mm:ss+hh:mm"; nothing when it is not one.
std::optional<LastDump> ReadLastDumpAt(std::string_view value);

// A unit's last dump from its two keys. The exact value counts only while it shows the same
// local date and hour as LAST_DUMP_TIME: an hour edited by hand, or moved on by a program that
// does not know the exact key, wins over it. Otherwise the hour is read as ReadLastDumpTime
// does, at its offset.
LastDump ReadLastDump(std::string_view timeValue, std::string_view atValue);

} // namespace valdex
