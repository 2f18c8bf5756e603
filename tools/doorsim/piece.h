#pragma once

#include "dump_text.h"

#include <chrono>
#include <optional>
#include <string>

namespace doorsim {

// One write to the line, the line vanishing, or the end of an endless dump.
struct Piece {
    std::chrono::milliseconds delay{0}; // wait after the previous piece is out
    std::string bytes{};
    bool hangUp = false;
    std::optional<EntryLines> endlessRest{}; // follows bytes for ever, made as the line takes it
    bool stopsEndless = false; // the unit was deselected: an endless dump queued before stops
};

} // namespace doorsim
