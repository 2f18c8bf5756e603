// The local side of forwarding to the central archive: which hours wait, and marking them sent.
#include "archive_sql.h"
#include "count_archive.h"

#include <QSqlDatabase>
#include <algorithm>
#include <limits>

namespace valdex {
namespace {

// A row saved without a run reads as run 0; run ids start at 1.
QVariant RunValue(std::int64_t runId) {
    return runId == 0 ? QVariant() : QVariant::fromValue<qint64>(runId);
}

} // namespace

ArchiveResult CountArchive::readUnsentHours(std::size_t limit,
                                            std::vector<UnsentHour>& hours) const {
    hours.clear();
    if (!m_open)
        return failure("is not open");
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
        hour.runId = query.value(7).toLongLong();
        hour.start = query.value(8).toLongLong();
        hour.utcOffsetMinutes = query.value(9).toInt();
        hour.marks.outage = query.value(10).toInt() != 0;
        hours.push_back(hour);
    }
    return {};
}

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
    query.finish();
    if (!transaction.commit())
        return failure(what + ErrorText(transaction.error()));
    return {};
}

} // namespace valdex
