/*
 * Carries hours stored by local date and hour over to a table keyed by unit and instant. Each old
 * row is resolved to an instant, its local fields are worked out again from that instant, and it
 * is inserted through one prepared statement that adds up rows meeting on the same key. The first
 * failure ends the move without undoing earlier inserts, which is left to the caller's
 * transaction.
 */
#include "hours_migration.h"

#include "archive_sql.h"
#include "platform/civil_time.h"
#include "platform/local_time.h"

#include <cstdio>

namespace valdex {
namespace {

// The instant a version-1 row's local date and hour began; nothing for a date that is not one.
std::optional<ResolvedLocalTime> RowStart(const QString& text, int hour) {
    const std::optional<CivilDate> date = ReadIsoDate(text.toStdString());
    if (!date || hour < 0 || hour > 23)
        return std::nullopt;
    return ResolveLocalTime(date->year, date->month, date->day, hour, 0, 0);
}

} // namespace

// The offset is cut to whole minutes, the unit in which the hours table keeps it.
LocalHour LocalHourOf(qint64 start) {
    const LocalFields local = ToLocalFields(start);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.year, local.month, local.day);
    return {QString::fromLatin1(date), local.hour, local.utcOffsetSeconds / 60};
}

bool MoveVersion1Hours(const QSqlDatabase& db, std::string& reason) {
    QSqlQuery rows(db);
    // Has to be set before the statement runs; the rows are read once, in order, so none need be
    // cached.
    rows.setForwardOnly(true);
    if (!RunStatement(
            rows, "SELECT unit, date, hour, count, zero_filled, merged, gap_filled, run_id, sent"
                  " FROM hours_v1")) {
        reason += "cannot read the version-1 hours: " + ErrorText(rows.lastError());
        return false;
    }
    QSqlQuery insert(db);
    // Within a conflict, a bare column is the row already there and excluded is the new one.
    // Counts of 5 and 7 become 12, and a flag set on either side stays set. COALESCE is needed
    // because the two-argument MAX yields null if either side is null.
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO hours(unit, start, date, hour, utc_offset, count, zero_filled, merged,"
            " gap_filled, run_id, sent) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT(unit, start) DO UPDATE SET count = count + excluded.count,"
            " zero_filled = zero_filled OR excluded.zero_filled, merged = 1,"
            " gap_filled = gap_filled OR excluded.gap_filled,"
            " run_id = MAX(COALESCE(run_id, 0), COALESCE(excluded.run_id, 0)), sent = 0"))) {
        reason += "cannot move the hours: " + ErrorText(insert.lastError());
        return false;
    }
    while (rows.next()) {
        const QString date = rows.value(1).toString();
        const int hour = rows.value(2).toInt();
        const std::optional<ResolvedLocalTime> start = RowStart(date, hour);
        if (!start) {
            reason += "the hour " + std::to_string(hour) + " of \"" + date.toStdString() +
                      "\" is no local time from 1970 on";
            return false;
        }
        // The old date and hour are not copied, since a skipped hour has to be renamed. Where
        // clocks go from 02:00+01:00 to 03:00+02:00, an old hour 2 resolves to 01:00 UTC and is
        // stored as hour 3, on the same key as the real hour 3.
        const LocalHour local = LocalHourOf(start->instant);
        // The order must follow the column list of the INSERT, as binding is by position.
        const QVariant values[] = {rows.value(0),
                                   QVariant::fromValue<qint64>(start->instant),
                                   local.date,
                                   local.hour,
                                   local.utcOffsetMinutes,
                                   rows.value(3),
                                   rows.value(4),
                                   rows.value(5),
                                   rows.value(6),
                                   rows.value(7),
                                   rows.value(8)};
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            insert.bindValue(i, values[i]);
        if (!insert.exec()) {
            reason += "cannot move the hours: " + ErrorText(insert.lastError());
            return false;
        }
    }
    // next() returns false both at the end and on a read error; without this check a broken read
    // would pass for a complete move.
    if (rows.lastError().isValid()) {
        reason += "cannot read the version-1 hours: " + ErrorText(rows.lastError());
        return false;
    }
    return true;
}

} // namespace valdex
