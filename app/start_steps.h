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

// Older copies of this program that collect on this copy's serial line are closed, one per pass;
// each pass lists the processes afresh. Copies on other lines, and copies that run an archive
// command or the reports, are left alone.
void CloseOlderCopies();

// A rewrite that was killed leaves its temporary file behind; what cannot be removed is
// reported and the run goes on.
void RemoveLeftoversOfKilledRewrites();

// The configuration could not be read: the program ends at once, without the exit steps.
[[noreturn]] void EndWithoutExitSteps();

} // namespace valdex
