/*
 * Settles one dump's outcome by checks in order of precedence: a rejected dump is a format error
 * even when its text was written.
 */
#include "dump_outcome.h"

namespace valdex {

UnitOutcome DumpOutcome(const DumpCorrection* correction, bool written) {
    if (correction != nullptr && correction->status == DumpStatus::Rejected)
        return {UnitResult::FormatError};
    if (!written)
        return {UnitResult::NotSaved};
    if (correction == nullptr)
        return {UnitResult::SavedRaw};
    return {UnitResult::Saved, correction->verdict, correction->notCorrected};
}

} // namespace valdex
