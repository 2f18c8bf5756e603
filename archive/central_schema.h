#pragma once

#include "central_session.h"
#include "count_archive.h"

#include <string>

namespace valdex {

// The central schema version this program creates and understands.
inline constexpr int kCentralSchemaVersion = 5;

// Brings the central database's schema up to kCentralSchemaVersion. Stores connecting for the
// first time at once take turns on an advisory lock, so exactly one of them creates it. Fails
// for a schema newer than this program knows. The session's where() starts every reason.
ArchiveResult PrepareCentralSchema(CentralSession& session);

// Gives the store's hours that version 1 forwarded, which carry no start, their start in the
// store's time zone, an IANA name PostgreSQL knows: a repeated local hour is its first
// occurrence, a skipped one is read with the UTC offset in force before the change, and rows
// that land on one instant become one, their counts added and marked merged. One statement, so
// all of them or none. It deletes rows, a right the forwarding needs only while such rows wait.
ArchiveResult PlaceZonelessHours(CentralSession& session, const std::string& store,
                                 const std::string& timeZone);

} // namespace valdex
