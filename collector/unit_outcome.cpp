/*
 * Words a dump's outcome as text: failures return first, a raw dump next, and a corrected one
 * builds on "saved" with its time verdict and then its outages.
 */
#include "unit_outcome.h"

namespace valdex {

// correction is null for a raw dump, which is saved as received.
std::string DumpOutcome(const DumpCorrection* correction, bool written) {
    if (correction != nullptr && correction->status == DumpStatus::Rejected)
        return "format error";
    if (!written)
        return kNotSavedOutcome;
    if (correction == nullptr)
        return "saved raw";
    std::string outcome = "saved";
    if (correction->verdictItem == "TIME GAP")
        outcome += ", time gap";
    else if (correction->verdictItem == "TIME OVERLAP")
        outcome += ", time overlap";
    const int count = correction->powerOuts;
    const std::string outages =
        ", " + std::to_string(count) + (count == 1 ? " outage" : " outages");
    // An uncorrected dump names its outages even when the count is 0; otherwise they appear only
    // above 0, as in "saved, 1 outage corrected".
    if (correction->notCorrected)
        outcome += outages + " not corrected";
    else if (correction->powerOuts > 0)
        outcome += outages + " corrected";
    return outcome;
}

} // namespace valdex
