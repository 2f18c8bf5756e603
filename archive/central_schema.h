#pragma once

#include "count_archive.h"

#include <QSqlDatabase>
#include <string>

namespace valdex {

// The central schema version this program creates and understands.
inline constexpr int kCentralSchemaVersion = 1;

// Brings the central database's schema up to kCentralSchemaVersion. Stores connecting for the
// first time at once take turns on an advisory lock, so exactly one of them creates it. Fails
// for a schema newer than this program knows. `where` starts every reason.
ArchiveResult PrepareCentralSchema(const QSqlDatabase& db, const std::string& where);

} // namespace valdex
