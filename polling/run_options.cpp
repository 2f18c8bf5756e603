/*
 * Any non-empty word sets quitAfterRun, so "2" sets both flags.
 */
#include "run_options.h"

namespace valdex {

RunOptions RunOptionsFromSecondWord(std::string_view word) {
    return {.rawDump = word == "2", .quitAfterRun = !word.empty()};
}

} // namespace valdex
