#pragma once

#include <string_view>

namespace valdex {

// What the words after the program's name ask of a poll run. The second word decides: "2" asks
// the units for their raw dump and keeps it as received; any second word ends the program after
// the run. Without a second word the window stays open for manual work.
struct RunOptions {
    bool rawDump = false;
    bool quitAfterRun = false;
};

RunOptions RunOptionsFromSecondWord(std::string_view word);

} // namespace valdex
