#pragma once

namespace valdex {

// The program's exit statuses, as --help and the README list them.
enum ExitStatus : int {
    kEndedNormally = 0,
    kUnitNotCollected = 1,
    kBadCommandLine = 2,
    kConfigurationUnreadable = 3,
    kPortFailed = 4,
    kWindowUnavailable = 5,
    kArchiveFailed = 6,
    kFolderUnusable = 7,
};

// Older copies of this program that collect on this copy's serial line are closed, one per pass;
// each pass lists the processes afresh. Copies on other lines, and copies that run an archive
// command or the reports, are left alone.
void CloseOlderCopies();

// A rewrite that was killed leaves its temporary file behind; what cannot be removed is
// reported and the run goes on.
void RemoveLeftoversOfKilledRewrites();

// In a data folder shared through its group, the program's files that this user owns are made
// writable for the group, so that the nightly service and the other operators can go on writing
// them; what cannot be shared is reported and the program goes on.
void ShareFilesWithFolderGroup();

} // namespace valdex
