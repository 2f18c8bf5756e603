#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace valdex {

// Whole hours from the unit's last dump to the reading of its clock, truncated toward zero.
// Negative when the clock was read before the last dump; huge when there was no last dump.
std::int64_t SlotCount(CalTime lastDump, CalTime clockRead);

} // namespace valdex
