#pragma once

#include "platform/local_time.h"

#include <string>
#include <string_view>

namespace valdex {

// Days from 1 January 2000 to 1 January of the year; years up to 2000 give 0.
long long DaysBeforeYear(int year);
// Minutes since 2000-01-01 00:00; yearDay counts 1 January as 0. Fields are not range-checked.
long long MinutesSince2000(int year, int yearDay, int hour, int minute);

// Unit time text "%04d:%03d:%02d:%02d" read by fixed columns, in minutes since 2000.
long long UnitTimeMinutes(std::string_view unitTimeText);
// Unit time minus the PC's local time, in minutes (positive when the unit is ahead).
long long ClockErrorMinutes(std::string_view unitTimeText, const LocalFields& pcTime);
// The text that sets a unit's clock to the given local time.
std::string FormatUnitTime(const LocalFields& time);
// The unit's whole answer to "T": the letter T, its 14-character time, CR, LF and "?".
bool IsWholeClockReply(std::string_view text);

} // namespace valdex
