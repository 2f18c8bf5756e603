#pragma once

#include "dump_entry.h"

namespace valdex {

// Moves the entry's label by `hours` (negative: earlier), wrapping the day across midnight and
// once across 1 January. Labels are taken to lie in pcYear or the year before it.
void ShiftEntryHours(int hours, DumpEntry& entry, int pcYear);

} // namespace valdex
