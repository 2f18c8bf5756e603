#pragma once

namespace valdex {

// What a run came to, from its last poll run. A port that failed outranks a unit that was not
// collected: no unit could be called at all.
enum class RunOutcome {
    // Every unit that answered was collected (a TIME GAP is no failure).
    Collected,
    // A unit gave no answer or its data was not saved, a known unit was not found, or no unit
    // answered at all.
    UnitNotCollected,
    // The port could not be opened or set up.
    PortFailed,
};

} // namespace valdex
