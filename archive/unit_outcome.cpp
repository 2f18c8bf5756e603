/*
 * Turns a unit's result and its verdict into the short codes kept in the archive. Neither switch
 * has a default, so a compiler can warn when an enumerator gains no case.
 */
#include "unit_outcome.h"

namespace valdex {

std::string_view UnitResultCode(UnitResult result) {
    switch (result) {
    case UnitResult::Saved:
        return "saved";
    case UnitResult::SavedRaw:
        return "saved_raw";
    case UnitResult::NotSaved:
        return "not_saved";
    case UnitResult::FormatError:
        return "format_error";
    case UnitResult::NoAnswer:
        return "no_answer";
    case UnitResult::NotFound:
        return "not_found";
    case UnitResult::Imported:
        return "imported";
    case UnitResult::ImportedRaw:
        return "imported_raw";
    }
    // Reached by a value outside the enumerators, which is then coded like NoAnswer.
    return "no_answer";
}

std::string_view VerdictCode(Verdict verdict) {
    switch (verdict) {
    case Verdict::None:
        return {};
    case Verdict::Gap:
        return "time_gap";
    case Verdict::Overlap:
        return "time_overlap";
    }
    return {};
}

} // namespace valdex
