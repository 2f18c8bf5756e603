// The local side of forwarding to the central archive: which hours and runs wait, and marking
// them sent.
#include "archive_sql.h"
#include "count_archive.h"

#include <QSqlDatabase>
#include <algorithm>
#include <limits>

namespace valdex {
namespace {

// A row saved without a run reads as run 0; run ids start at 1.
QVariant RunValue(std::int64_t runId) {
    // markSent compares this value with `run_id IS ?`, and IS matches NULL to NULL. Binding 0
    // instead would never match a row saved without a run, which would then stay unsent and be
    // read again each time.
    return runId == 0 ? QVariant() : QVariant::fromValue<qint64>(runId);
}

// The runs that wait: unsent, with a start, and over: ended, or followed by a later run, which
// means it never ended. Run ids only grow, so a later run has a greater id.
constexpr const char* kWaitingRuns =
    " FROM runs WHERE sent = 0 AND started_at IS NOT NULL"
    " AND (ended_at IS NOT NULL OR id < (SELECT MAX(id) FROM runs))";

// A NULL column comes out as an empty string, so callers cannot tell NULL from empty text.
std::string Text(const QVariant& value) {
    return value.toString().toStdString();
}

// The units of one run, by letter.
bool ReadRunUnits(QSqlQuery& query, UnsentRun& run) {
    // The caller prepares the statement once; each call binds another run id and executes it
    // again. The column numbers below follow the SELECT in readUnsentRuns, so the two must change
    // together.
    query.bindValue(0, QVariant::fromValue<qint64>(run.id));
    if (!query.exec())
        return false;
    while (query.next()) {
        UnsentRunUnit unit;
        const QString letter = query.value(0).toString();
        unit.unit = letter.isEmpty() ? '\0' : letter.at(0).toLatin1();
        unit.result = Text(query.value(1));
        unit.verdict = Text(query.value(2));
        unit.outagesNotCorrected = query.value(3).toInt() != 0;
        unit.clockReadAt = Text(query.value(4));
        unit.clockErrorMinutes = query.value(5).toInt();
        unit.powerOutages = query.value(6).toInt();
        run.units.push_back(std::move(unit));
    }
    // Ends this read but keeps the statement prepared, ready for the next run's id.
    query.finish();
    return true;
}

} // namespace

// There is no offset or cursor: each call starts again at the first hour still unsent. A caller
// working in batches gets new hours only after markSent has marked the earlier ones.
ArchiveResult CountArchive::readUnsentHours(std::size_t limit,
                                            std::vector<UnsentHour>& hours) const {
    hours.clear();
    if (!m_open)
        return failure("is not open");
    // SQLite takes a negative LIMIT as no limit at all. A size_t above the qint64 maximum would
    // turn negative in the cast, so it is capped first.
    const auto rows =
        static_cast<qint64>(std::min<std::size_t>(limit, std::numeric_limits<qint64>::max()));
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    // The partial index hours_unsent holds exactly these rows, in this order.
    if (!RunStatement(
            query,
            "SELECT unit, date, hour, count, zero_filled, merged, gap_filled, run_id, start,"
            " utc_offset, outage FROM hours WHERE sent = 0 ORDER BY unit, start LIMIT ?",
            {QVariant::fromValue(rows)}))
        return failure("cannot read the unsent hours: " + ErrorText(query.lastError()));
    while (query.next()) {
        UnsentHour hour;
        const QString unit = query.value(0).toString();
        hour.unit = unit.isEmpty() ? '\0' : unit.at(0).toLatin1();
        hour.date = query.value(1).toString().toStdString();
        hour.hour = query.value(2).toInt();
        hour.count = query.value(3).toInt();
        hour.marks.zeroFilled = query.value(4).toInt() != 0;
        hour.marks.merged = query.value(5).toInt() != 0;
        hour.marks.gapFilled = query.value(6).toInt() != 0;
        // A NULL run_id reads as 0, which RunValue turns back into NULL when the hour is marked.
        hour.runId = query.value(7).toLongLong();
        hour.start = query.value(8).toLongLong();
        hour.utcOffsetMinutes = query.value(9).toInt();
        hour.marks.outage = query.value(10).toInt() != 0;
        hours.push_back(hour);
    }
    return {};
}

// Each hour is updated only if its row still holds the values that were read. If an hour read with
// run 7 and count 12 is saved again by run 8 before this call, the UPDATE matches no row and the
// hour stays unsent. That is no error: the result is still ok, so it does not tell how many rows
// were marked.
ArchiveResult CountArchive::markSent(const std::vector<UnsentHour>& hours) {
    if (!m_open)
        return failure("is not open");
    if (hours.empty())
        return {};
    const std::string what = "cannot mark " + std::to_string(hours.size()) + " hours sent: ";
    const QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(m_connection), false);
    Transaction transaction(db);
    if (!transaction.started())
        return failure(what + ErrorText(transaction.error()));
    QSqlQuery query(db);
    // A row saved again since it was read holds another run or other values: it stays unsent.
    if (!query.prepare(QStringLiteral(
            "UPDATE hours SET sent = 1 WHERE unit = ? AND start = ? AND sent = 0 AND run_id IS ?"
            " AND count = ? AND zero_filled = ? AND merged = ? AND gap_filled = ? AND outage = ?")))
        return failure(what + ErrorText(query.lastError()));
    // One prepared statement serves all the hours. Every position is bound anew in each round, in
    // the order of the question marks above.
    for (const UnsentHour& hour : hours) {
        query.bindValue(0, UnitValue(hour.unit));
        query.bindValue(1, QVariant::fromValue<qint64>(hour.start));
        query.bindValue(2, RunValue(hour.runId));
        query.bindValue(3, hour.count);
        query.bindValue(4, hour.marks.zeroFilled ? 1 : 0);
        query.bindValue(5, hour.marks.merged ? 1 : 0);
        query.bindValue(6, hour.marks.gapFilled ? 1 : 0);
        query.bindValue(7, hour.marks.outage ? 1 : 0);
        if (!query.exec())
            return failure(what + ErrorText(query.lastError()));
    }
    // Resets the statement so that it is no longer active on the connection when the transaction
    // commits.
    query.finish();
    if (!transaction.commit())
        return failure(what + ErrorText(transaction.error()));
    return {};
}

// Uses the same condition as readUnsentRuns, so the count and the list agree on what waits. With
// run 5 ended, run 6 never ended and run 7 still going, the greatest id is 7: runs 5 and 6 count,
// run 7 does not. On failure `count` is left as it was.
ArchiveResult CountArchive::unsentRunCount(std::int64_t& count) const {
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    const std::string sql = std::string("SELECT COUNT(*)") + kWaitingRuns;
    if (!RunStatement(query, sql.c_str()) || !query.next())
        return failure("cannot count the unsent runs: " + ErrorText(query.lastError()));
    count = query.value(0).toLongLong();
    return {};
}

// Works in two passes: first the runs themselves, then the units of each. On failure `runs` may
// already hold runs whose units are missing, so the list is usable only when the result is ok.
ArchiveResult CountArchive::readUnsentRuns(std::size_t limit, std::vector<UnsentRun>& runs) const {
    runs.clear();
    if (!m_open)
        return failure("is not open");
    const auto rows =
        static_cast<qint64>(std::min<std::size_t>(limit, std::numeric_limits<qint64>::max()));
    const QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(m_connection), false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // NULLs become empty strings here, and markRunsSent folds them the same way before comparing;
    // the two must stay alike. started_at needs no such folding because the waiting condition
    // excludes NULL.
    const std::string sql = std::string("SELECT id, started_at, COALESCE(ended_at, ''),"
                                        " COALESCE(units_found, ''), COALESCE(error_text, '')") +
                            kWaitingRuns + " ORDER BY id LIMIT ?";
    if (!RunStatement(query, sql.c_str(), {QVariant::fromValue(rows)}))
        return failure("cannot read the unsent runs: " + ErrorText(query.lastError()));
    while (query.next()) {
        UnsentRun run;
        run.id = query.value(0).toLongLong();
        run.startedAt = Text(query.value(1));
        run.endedAt = Text(query.value(2));
        run.unitsFound = Text(query.value(3));
        run.errorText = Text(query.value(4));
        runs.push_back(std::move(run));
    }
    query.finish();
    // A clock error of 0 can also stand for NULL; an empty clockReadAt tells that the clock was
    // not read.
    QSqlQuery units(db);
    units.setForwardOnly(true);
    if (!units.prepare(QStringLiteral(
            "SELECT unit, result, COALESCE(verdict, ''), outages_not_corrected,"
            " COALESCE(clock_read_at, ''), COALESCE(clock_error_min, 0), power_outages"
            " FROM run_units WHERE run_id = ? ORDER BY unit")))
        return failure("cannot read the units of the unsent runs: " + ErrorText(units.lastError()));
    for (UnsentRun& run : runs) {
        if (!ReadRunUnits(units, run))
            return failure("cannot read the units of run " + std::to_string(run.id) + ": " +
                           ErrorText(units.lastError()));
    }
    return {};
}

// Works like markSent, but a run has no single value that shows a change, so its end, its texts
// and its number of units are compared. A run read while unended no longer matches once it has an
// end time.
ArchiveResult CountArchive::markRunsSent(const std::vector<UnsentRun>& runs) {
    if (!m_open)
        return failure("is not open");
    if (runs.empty())
        return {};
    const std::string what = "cannot mark " + std::to_string(runs.size()) + " runs sent: ";
    const QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(m_connection), false);
    Transaction transaction(db);
    if (!transaction.started())
        return failure(what + ErrorText(transaction.error()));
    QSqlQuery query(db);
    // A run that ended or gained a unit since it was read holds more than the central archive
    // has: it stays unsent. Units are only ever added to a run, so their number tells.
    if (!query.prepare(QStringLiteral(
            "UPDATE runs SET sent = 1 WHERE id = ? AND sent = 0 AND COALESCE(ended_at, '') = ?"
            " AND COALESCE(units_found, '') = ? AND COALESCE(error_text, '') = ?"
            " AND (SELECT COUNT(*) FROM run_units WHERE run_id = runs.id) = ?")))
        return failure(what + ErrorText(query.lastError()));
    for (const UnsentRun& run : runs) {
        query.bindValue(0, QVariant::fromValue<qint64>(run.id));
        query.bindValue(1, QString::fromStdString(run.endedAt));
        query.bindValue(2, QString::fromStdString(run.unitsFound));
        query.bindValue(3, QString::fromStdString(run.errorText));
        // A run read with 3 units that has since gained a fourth counts 4 in the table, not 3, so
        // it is not marked.
        query.bindValue(4, QVariant::fromValue<qint64>(static_cast<qint64>(run.units.size())));
        if (!query.exec())
            return failure(what + ErrorText(query.lastError()));
    }
    query.finish();
    if (!transaction.commit())
        return failure(what + ErrorText(transaction.error()));
    return {};
}

} // namespace valdex
