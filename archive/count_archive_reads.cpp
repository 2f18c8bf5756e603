// Reading the archived hours back: streamed for exports, one day of the store, daily totals.
#include "archive_sql.h"
#include "config/unit_letters.h"
#include "count_archive.h"
#include "platform/civil_time.h"

#include <QSqlDatabase>
#include <limits>
#include <utility>

namespace valdex {
namespace {

// Copies an ASCII text column into `out`, reusing its storage: a long export reads every date.
void AssignText(const QVariant& value, std::string& out) {
    const QString text = value.toString();
    out.resize(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        out[static_cast<std::size_t>(i)] = text.at(i).toLatin1();
}

// Fills `hour` from a row of unit, date, hour, count, zero_filled, merged, gap_filled, sent,
// start, utc_offset, outage.
void ReadHourRow(const QSqlQuery& query, ArchivedHour& hour) {
    const QString unit = query.value(0).toString();
    hour.unit = unit.isEmpty() ? '\0' : unit.at(0).toLatin1();
    AssignText(query.value(1), hour.date);
    hour.hour = query.value(2).toInt();
    hour.count = query.value(3).toInt();
    hour.marks.zeroFilled = query.value(4).toInt() != 0;
    hour.marks.merged = query.value(5).toInt() != 0;
    hour.marks.gapFilled = query.value(6).toInt() != 0;
    hour.sent = query.value(7).toInt() != 0;
    hour.start = query.value(8).toLongLong();
    hour.utcOffsetMinutes = query.value(9).toInt();
    hour.marks.outage = query.value(10).toInt() != 0;
}

// The starts an hour of the local dates from..to can have, whatever the zone: from the naive
// midnight of `from` less 26 hours to the naive midnight after `to` plus 26 hours. A date that is
// not "YYYY-MM-DD" leaves its end open.
std::pair<qint64, qint64> StartBounds(const std::string& from, const std::string& to) {
    constexpr qint64 kWidestOffset = qint64{26} * 3600;
    const auto naiveMidnight = [](const std::string& text, int daysLater, qint64 open) {
        const std::optional<CivilDate> date = ReadIsoDate(text);
        if (!date)
            return open;
        return static_cast<qint64>(
            NaiveSeconds(date->year, date->month, date->day + daysLater, 0, 0, 0));
    };
    return {
        naiveMidnight(from, 0, std::numeric_limits<qint64>::min() + kWidestOffset) - kWidestOffset,
        naiveMidnight(to, 1, std::numeric_limits<qint64>::max() - kWidestOffset) + kWidestOffset};
}

} // namespace

ArchiveResult
CountArchive::forEachHour(const HourFilter& filter,
                          const std::function<bool(const ArchivedHour&)>& visit) const {
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT unit, date, hour, count, zero_filled, merged, gap_filled, sent, start,"
            " utc_offset, outage FROM hours WHERE unit = ? AND start BETWEEN ? AND ?"
            " AND date BETWEEN ? AND ? ORDER BY start")))
        return failure("cannot read the hours: " + ErrorText(query.lastError()));
    // One unit at a time walks the primary key in order for any range, where one query over
    // all units would sort the whole range first. The archive holds units a to p only.
    std::string units(1, filter.unit);
    if (filter.unit == 0) {
        units.clear();
        for (char unit = kFirstUnit; unit <= kLastUnit; ++unit)
            units += unit;
    }
    const QString from = QString::fromStdString(filter.fromDate);
    const QString to = QString::fromStdString(filter.toDate);
    const auto [firstStart, lastStart] = StartBounds(filter.fromDate, filter.toDate);
    ArchivedHour hour;
    for (const char unit : units) {
        query.bindValue(0, UnitValue(unit));
        query.bindValue(1, firstStart);
        query.bindValue(2, lastStart);
        query.bindValue(3, from);
        query.bindValue(4, to);
        if (!query.exec())
            return failure(std::string("cannot read the hours of unit ") + unit + ": " +
                           ErrorText(query.lastError()));
        while (query.next()) {
            ReadHourRow(query, hour);
            if (!visit(hour))
                return {};
        }
        if (query.lastError().isValid())
            return failure(std::string("cannot read the hours of unit ") + unit + ": " +
                           ErrorText(query.lastError()));
    }
    return {};
}

ArchiveResult CountArchive::readDay(const std::string& date,
                                    std::vector<ArchivedHour>& hours) const {
    hours.clear();
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    if (!RunStatement(
            query,
            "SELECT unit, date, hour, count, zero_filled, merged, gap_filled, sent, start,"
            " utc_offset, outage FROM hours WHERE date = ? ORDER BY unit, start",
            {QString::fromStdString(date)}))
        return failure("cannot read the hours of " + date + ": " + ErrorText(query.lastError()));
    while (query.next())
        ReadHourRow(query, hours.emplace_back());
    if (query.lastError().isValid())
        return failure("cannot read the hours of " + date + ": " + ErrorText(query.lastError()));
    return {};
}

ArchiveResult CountArchive::readDailyTotals(const HourFilter& filter, const StoreHours& storeHours,
                                            std::vector<DailyTotal>& totals) const {
    totals.clear();
    if (!m_open)
        return failure("is not open");
    if (storeHours.start < 0 || storeHours.start >= storeHours.end || storeHours.end > 24)
        return failure("cannot add up the daily totals: store hours " +
                       std::to_string(storeHours.start) + " to " + std::to_string(storeHours.end) +
                       " are not a range within 0 to 24");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    const QString from = QString::fromStdString(filter.fromDate);
    const QString to = QString::fromStdString(filter.toDate);
    const std::pair<qint64, qint64> bounds = StartBounds(filter.fromDate, filter.toDate);
    // The repeated hour of an autumn night is one store hour, however many rows it has.
    const bool ran =
        filter.unit == 0
            ? RunStatement(
                  query,
                  "SELECT date, SUM(total), MIN(store_hours) FROM ("
                  "SELECT date, SUM(count) AS total,"
                  " COUNT(DISTINCT CASE WHEN hour >= ? AND hour < ? THEN hour END) AS store_hours"
                  " FROM hours WHERE date BETWEEN ? AND ? GROUP BY date, unit)"
                  " GROUP BY date ORDER BY date",
                  {storeHours.start, storeHours.end, from, to})
            : RunStatement(
                  query,
                  "SELECT date, SUM(count),"
                  " COUNT(DISTINCT CASE WHEN hour >= ? AND hour < ? THEN hour END) FROM hours"
                  " WHERE unit = ? AND start BETWEEN ? AND ? AND date BETWEEN ? AND ?"
                  " GROUP BY date ORDER BY date",
                  {storeHours.start, storeHours.end, UnitValue(filter.unit), bounds.first,
                   bounds.second, from, to});
    if (!ran)
        return failure("cannot add up the daily totals: " + ErrorText(query.lastError()));
    while (query.next()) {
        DailyTotal& total = totals.emplace_back();
        AssignText(query.value(0), total.date);
        total.count = query.value(1).toLongLong();
        total.storeHours = query.value(2).toInt();
    }
    if (query.lastError().isValid())
        return failure("cannot add up the daily totals: " + ErrorText(query.lastError()));
    return {};
}

ArchiveResult CountArchive::readDateSpan(std::string& firstDate, std::string& lastDate) const {
    firstDate.clear();
    lastDate.clear();
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    // Each bound alone, so that both come from the date index in one step.
    if (!RunStatement(query,
                      "SELECT (SELECT MIN(date) FROM hours), (SELECT MAX(date) FROM hours)") ||
        !query.next())
        return failure("cannot read the dates held: " + ErrorText(query.lastError()));
    AssignText(query.value(0), firstDate);
    AssignText(query.value(1), lastDate);
    return {};
}

} // namespace valdex
