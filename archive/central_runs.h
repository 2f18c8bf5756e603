#pragma once

#include "central_archive.h"
#include "central_session.h"

#include <optional>
#include <string>
#include <string_view>

namespace valdex {

// Sends the runs of `local` that wait, with what each unit did in them, in batches until those
// that waited at the start are through. Each batch is one transaction at the central archive:
// the runs are upserted, their units' rows replaced and units not seen before added to the
// store's units; it is committed there before it is marked sent here, so a batch sent again after
// a lost mark replaces the same rows. report.runsSent counts the runs committed. The session's
// where() starts every reason.
ArchiveResult SendUnsentRuns(CountArchive& local, CentralSession& session, const std::string& store,
                             std::int64_t waitedAtStart, ForwardReport& report);

// The instant of a local time "YYYY-MM-DD HH:MM:SS" as the archive writes it, read by this
// computer's zone rules, which wrote it: a repeated autumn time is its first occurrence, a time
// skipped in spring is read with the offset before the change. Nothing for other text.
std::optional<CalTime> ArchiveLocalTimeInstant(std::string_view text);

// The lines of an error text: those ended by a line feed, and a last one without.
int TextLineCount(std::string_view text);

} // namespace valdex
