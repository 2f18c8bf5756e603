#pragma once

namespace valdex {

// The program's exit statuses, as --help and the README list them.
enum ExitStatus : int {
    kEndedNormally = 0,
    kBadCommandLine = 2,
    kConfigurationUnreadable = 3,
    kPortFailed = 4,
    kWindowUnavailable = 5,
    kArchiveFailed = 6,
};

// Older copies of this program are closed one per pass; each pass lists the processes afresh.
void CloseOlderCopies();

// A rewrite that was killed leaves its temporary file behind; what cannot be removed is
// reported and the run goes on.
void RemoveLeftoversOfKilledRewrites();

// The configuration could not be read: the program ends at once, without the exit steps.
[[noreturn]] void EndWithoutExitSteps();

} // namespace valdex
