#pragma once

#include "dump_parse.h"
#include "entry_list.h"
#include "shift_hours.h"

#include <cstdint>
#include <string>

namespace valdex {

enum class Verdict { None, Overlap, Gap };

struct Correction {
    int outages = 0;           // P, counted before the repair
    std::string report;        // for the activity log
    bool notCorrected = false; // set for long outages, whose hours cannot be restored
    Verdict verdict = Verdict::None;
};

// Repairs the parsed list in place for outages, gaps and overlaps, given S, the hours that
// passed since the unit's last dump. Afterwards list.start to list.end - 1 are the hours to write.
Correction CorrectEntries(EntryList& list, std::int64_t slotCount, BoxVersion version, Today today);

} // namespace valdex
