#pragma once

#include "dump_entry.h"

#include <cstdint>

namespace valdex {

// The computer's date, which places each label in its year: labels carry no year, and a day
// later in the year than today lies in the year before.
struct Today {
    int year = 2000;
    int yearDay = 0; // 1 January is 0
};

// The year a label's day lies in: today's year, or the year before for a later day.
std::int64_t LabelYear(int day, Today today);

// Moves the entry's label by `hours` (negative: earlier), wrapping the day across midnight and
// across 1 January with the length of the year the label lies in.
void ShiftEntryHours(int hours, DumpEntry& entry, Today today);

} // namespace valdex
