#pragma once

#include "platform/clock.h"
#include "shift_hours.h"

#include <cstdint>
#include <optional>

namespace valdex {

// A unit's clock knows no daylight saving: from the moment valdex4 sets it to the computer's
// local time it counts hours one after another. Its frame is the unit's wall time minus UTC,
// in seconds: the UTC offset in force when it was set, until it is set again.
struct UnitFrame {
    int offsetSeconds = 0;
    Today today{}; // the unit's own date when its clock was read: places labels in their years
};

// The frame of a unit whose clock read `clockErrorMinutes` ahead of the computer's local time,
// at a moment when the computer's offset was `nowOffsetSeconds`. `setOffsetSeconds` is the
// offset in force when the clock was last set (the computer's present one when unknown). The
// measured difference from it is rounded to half hours, the steps by which zones change their
// offset, so a clock that merely drifted keeps the frame it was set in, and one set in another
// offset is recognised.
int UnitFrameOffset(int setOffsetSeconds, int nowOffsetSeconds, int clockErrorMinutes);

// The frame of the unit at `clockRead`.
UnitFrame FrameAt(CalTime clockRead, int frameOffsetSeconds);

// The hours the unit has counted from its last dump to this reading of its clock: the starts of
// hours of its frame passed in between, so real elapsed hours whatever the wall clock did.
// Negative when the clock was read before the last dump; huge when there was no last dump (0).
std::int64_t SlotCount(CalTime lastDump, CalTime clockRead, int frameOffsetSeconds);

// The instant the hour labelled (day of year, hour) began, read in the unit's frame. Nothing for
// a label no year holds.
std::optional<CalTime> LabelStart(int yearDay, int hour, const UnitFrame& frame);

} // namespace valdex
