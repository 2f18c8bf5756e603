#pragma once

#include "counts/dump_correction.h"

#include <string>

namespace valdex {

// What a unit's dump came to, for the archive's record of the run: "saved", "saved raw",
// "not saved", "format error", with what the correction found after a comma ("saved, time gap,
// 2 outages corrected").
std::string DumpOutcome(const DumpCorrection* correction, bool written);

// A unit that answered its call but sent no dump that could be kept.
inline constexpr const char* kNoAnswerOutcome = "no answer";
// A dump that was read but whose counts could not be written.
inline constexpr const char* kNotSavedOutcome = "not saved";
// A unit found by the previous run that did not answer its calls in this one.
inline constexpr const char* kNotFoundOutcome = "not found";

} // namespace valdex
