#pragma once

#include <string>

namespace valdex {

// The data file of a unit, in the working directory: "a.txt" for unit a.
std::string UnitFileName(char letter);

// How a unit's final text is shown in the trace pane and the activity log.
std::string AfterCorrectionBlock(const std::string& text);

} // namespace valdex
