#pragma once

#include "central_archive.h"
#include "central_session.h"

namespace valdex {

// Sends the unsent hours of `local` in batches until those that waited at the start are through:
// hours saved meanwhile cannot keep it going for ever. Each batch is one transaction at the
// central archive, with the rollups the health rules read (each unit's newest hour, each unit
// and date's hour masks), and is committed there before it is marked sent here; a resent hour
// replaces its row. report.sent counts the hours committed. The session's where() starts every
// reason.
ArchiveResult SendUnsentHours(CountArchive& local, CentralSession& session,
                              const CentralSettings& central, std::int64_t waitedAtStart,
                              ForwardReport& report);

} // namespace valdex
