#pragma once

#include "counts/correction.h"

#include <string_view>

namespace valdex {

// What became of a unit in a run.
enum class UnitResult {
    Saved,       // its corrected dump is in its file and its hours in the archive
    SavedRaw,    // its dump is in its file as received (run 2); no hours
    NotSaved,    // its dump was read, but its file or its hours could not be written
    FormatError, // its dump could not be read
    NoAnswer,    // it answered its call but was given up before its dump
    NotFound,    // a unit of the previous run that did not answer its call at all
    Imported,    // its hours came from a unit file by --import-unit-files
    ImportedRaw, // a raw unit file kept as a dump by --import-unit-files
};

// A unit's outcome as the archive keeps it: the result, and for a saved dump what the
// correction found.
struct UnitOutcome {
    UnitResult result = UnitResult::NoAnswer;
    Verdict verdict = Verdict::None;
    // The dump's outages could not be corrected (two or more long ones).
    bool outagesNotCorrected = false;

    bool operator==(const UnitOutcome&) const = default;
};

// The codes the archive stores: written once, read by later versions and by anyone's queries,
// so they never change. A verdict of None is stored as NULL and has no code.
std::string_view UnitResultCode(UnitResult result);
std::string_view VerdictCode(Verdict verdict);

} // namespace valdex
