#pragma once

#include <QSqlDatabase>
#include <string>

namespace valdex {

// Moves the rows of a version-1 hours table, renamed hours_v1, into the version-2 table hours,
// inside the caller's transaction. A version-1 row names a local date and hour only; it is read
// in this machine's zone: an hour a daylight-saving change repeats is its first occurrence, one
// the change skips is read with the offset before the change. Rows that land on one instant
// (the skipped hour's and the next one's) are added up, marked merged and unsent. Returns false
// and appends the reason to `reason` when a row cannot be moved.
bool MoveVersion1Hours(const QSqlDatabase& db, std::string& reason);

// The local date, hour and UTC offset of an hour that began at `start`.
struct LocalHour {
    QString date; // "YYYY-MM-DD"
    int hour = 0;
    int utcOffsetMinutes = 0;
};
LocalHour LocalHourOf(qint64 start);

} // namespace valdex
