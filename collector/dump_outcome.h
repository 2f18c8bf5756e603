#pragma once

#include "archive/unit_outcome.h"
#include "counts/dump_correction.h"

namespace valdex {

// What a unit's dump came to, for the archive's record of the run: saved (with what the
// correction found), saved raw, not saved or a format error. correction is null for a raw dump,
// which is saved as received; written tells whether the unit's file holds it.
UnitOutcome DumpOutcome(const DumpCorrection* correction, bool written);

} // namespace valdex
