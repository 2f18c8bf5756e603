#include "central_archive.h"

#include "archive_sql.h"
#include "central_connection.h"
#include "central_schema.h"
#include "central_uri.h"
#include "config/unit_letters.h"
#include "platform/civil_time.h"

#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>

namespace valdex {
namespace {

// Rows per batch: one statement and one commit each.
constexpr std::size_t kBatchRows = 2000;
constexpr qsizetype kLongestStore = 64;

// The instants of years 1 to 9999, which dates "YYYY-MM-DD" can name.
constexpr CalTime kEarliestStart = -62135596800; // 0001-01-01T00:00:00Z
constexpr CalTime kLatestStart = 253402300799;   // 9999-12-31T23:59:59Z
constexpr int kMinutesPerDay = 24 * 60;

// Each batch goes as one array per column, so the statement has the same eleven values however
// many rows it carries. An hour is keyed by the instant it started; a resent hour replaces the
// row.
constexpr const char* kUpsert =
    "INSERT INTO valdex_hours(store, time_zone, unit, start, utc_offset, date, hour, count,"
    " zero_filled, merged, gap_filled)"
    " SELECT ?::text, ?::text, * FROM unnest(?::char(1)[], ?::timestamptz[], ?::smallint[],"
    " ?::date[], ?::smallint[], ?::integer[], ?::boolean[], ?::boolean[], ?::boolean[])"
    " ON CONFLICT(store, unit, start) DO UPDATE SET time_zone = excluded.time_zone,"
    " utc_offset = excluded.utc_offset, date = excluded.date, hour = excluded.hour,"
    " count = excluded.count, zero_filled = excluded.zero_filled, merged = excluded.merged,"
    " gap_filled = excluded.gap_filled, forwarded_at = now()";

// The zone goes into every row, and a head office reads each row's local time by it: only a name
// of PostgreSQL's zone database will do, not an abbreviation or a POSIX rule it would also take.
constexpr const char* kKnownZone = "SELECT EXISTS(SELECT 1 FROM pg_timezone_names WHERE name = ?)";

ArchiveResult CheckStore(const std::string& store) {
    if (store.empty())
        return {false, "STORE is empty: give this store's name in the central archive"};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        decoder(QByteArrayView(store.data(), static_cast<qsizetype>(store.size())));
    if (decoder.hasError())
        return {false, "STORE is not UTF-8 text"};
    if (text.toUcs4().size() > kLongestStore)
        return {false, "STORE is longer than 64 characters"};
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return {false, "STORE has a control character"};
    return {};
}

bool IsDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9'))
            return false;
    }
    return true;
}

std::string DateText(const NaiveFields& fields) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(fields.year),
                  fields.month, fields.day);
    return text;
}

// "2026-10-25T00:00:00Z"; start lies in years 1 to 9999.
std::string UtcTimestamp(CalTime start) {
    const NaiveFields utc = ToNaiveFields(start);
    char text[16];
    std::snprintf(text, sizeof text, "T%02d:%02d:%02dZ", utc.hour, utc.minute, utc.second);
    return DateText(utc) + text;
}

// The local archive derived date and hour from the start and its offset; a row where they
// disagree would be filed under another hour than the one it counted.
bool StartsInItsLocalHour(const UnsentHour& hour) {
    // Within these bounds the sum below cannot overflow.
    if (hour.start < kEarliestStart || hour.start > kLatestStart ||
        hour.utcOffsetMinutes <= -kMinutesPerDay || hour.utcOffsetMinutes >= kMinutesPerDay)
        return false;
    const NaiveFields local =
        ToNaiveFields(hour.start + static_cast<CalTime>(hour.utcOffsetMinutes) * 60);
    return DateText(local) == hour.date && local.hour == hour.hour;
}

// The columns of a batch as PostgreSQL array values, "{a,b,...}". Their elements are letters,
// digits, dashes and colons only, checked or made here, so none needs quoting.
class BatchColumns final {
  public:
    bool add(const UnsentHour& hour) {
        std::size_t slot = 0;
        if (!UnitSlot(hour.unit, slot) || !IsDate(hour.date) || !StartsInItsLocalHour(hour))
            return false;
        append(m_units, std::string(1, hour.unit));
        append(m_starts, UtcTimestamp(hour.start));
        append(m_offsets, std::to_string(hour.utcOffsetMinutes));
        append(m_dates, hour.date);
        append(m_hours, std::to_string(hour.hour));
        append(m_counts, std::to_string(hour.count));
        append(m_zeroFilled, hour.marks.zeroFilled ? "t" : "f");
        append(m_merged, hour.marks.merged ? "t" : "f");
        append(m_gapFilled, hour.marks.gapFilled ? "t" : "f");
        return true;
    }

    void bind(QSqlQuery& query) const {
        int index = 2;
        for (const std::string* column : {&m_units, &m_starts, &m_offsets, &m_dates, &m_hours,
                                          &m_counts, &m_zeroFilled, &m_merged, &m_gapFilled})
            query.bindValue(index++, QString::fromLatin1("{" + *column + "}"));
    }

  private:
    static void append(std::string& column, const std::string& element) {
        if (!column.empty())
            column += ',';
        column += element;
    }

    std::string m_units, m_starts, m_offsets, m_dates, m_hours, m_counts, m_zeroFilled, m_merged,
        m_gapFilled;
};

ArchiveResult CheckTimeZone(const QSqlDatabase& db, const std::string& where,
                            const std::string& zone) {
    QSqlQuery query(db);
    if (!Run(query, kKnownZone, {QString::fromStdString(zone)}) || !query.next())
        return {false, where + ": cannot look up the time zone \"" + zone +
                           "\": " + ServerError(query.lastError())};
    if (!query.value(0).toBool())
        return {false, where + ": the time zone \"" + zone +
                           "\" is not a name PostgreSQL knows: give this store's IANA time "
                           "zone, e.g. Europe/Berlin"};
    return {};
}

// Upserts one batch; it is committed when this returns true, as the statement runs on its own.
ArchiveResult SendBatch(QSqlQuery& upsert, const std::string& where, const CentralSettings& central,
                        const std::vector<UnsentHour>& hours) {
    BatchColumns columns;
    for (const UnsentHour& hour : hours) {
        if (!columns.add(hour))
            return {false, where + ": cannot send the hour of unit '" + std::string(1, hour.unit) +
                               "' dated \"" + hour.date + "\" hour " + std::to_string(hour.hour) +
                               " starting at " + std::to_string(hour.start) + " (UTC offset " +
                               std::to_string(hour.utcOffsetMinutes) +
                               " minutes): not a unit a-p and a start in that local date and hour"};
    }
    upsert.bindValue(0, QString::fromStdString(central.store));
    upsert.bindValue(1, QString::fromStdString(central.timeZone));
    columns.bind(upsert);
    if (!upsert.exec())
        return {false, where + ": cannot store " + std::to_string(hours.size()) +
                           " hours: " + ServerError(upsert.lastError())};
    return {};
}

// Sends batches until the hours that waited at the start are through: hours saved meanwhile
// cannot keep it going for ever.
ArchiveResult SendAll(CountArchive& local, CentralConnection& connection,
                      const CentralSettings& central, std::int64_t waitedAtStart,
                      ForwardReport& report) {
    QSqlQuery upsert(connection.database());
    if (!upsert.prepare(QString::fromLatin1(kUpsert)))
        return {false, connection.where() +
                           ": cannot prepare the upload: " + ServerError(upsert.lastError())};
    std::vector<UnsentHour> hours;
    for (std::int64_t left = waitedAtStart; left > 0;) {
        ArchiveResult result = local.readUnsentHours(kBatchRows, hours);
        if (!result.ok || hours.empty())
            return result;
        result = SendBatch(upsert, connection.where(), central, hours);
        if (!result.ok)
            return result;
        report.sent += static_cast<std::int64_t>(hours.size());
        // Committed centrally: should marking fail, the hours go again next time, harmlessly.
        result = local.markSent(hours);
        if (!result.ok)
            return result;
        left -= static_cast<std::int64_t>(hours.size());
    }
    return {};
}

} // namespace

ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report) {
    report = {};
    CentralAddress address;
    ArchiveResult result = ReadCentralUri(central.uri, address);
    if (result.ok)
        result = CheckStore(central.store);
    if (result.ok)
        result = local.unsentCount(report.waiting);
    if (!result.ok || report.waiting == 0)
        return result;

    CentralConnection connection(address);
    result = connection.open();
    if (result.ok)
        result = PrepareCentralSchema(connection.database(), connection.where());
    if (result.ok)
        result = CheckTimeZone(connection.database(), connection.where(), central.timeZone);
    // The rows of version 1 first, so that a resent hour meets its placed row.
    if (result.ok)
        result = PlaceZonelessHours(connection.database(), connection.where(), central.store,
                                    central.timeZone);
    if (result.ok)
        result = SendAll(local, connection, central, report.waiting, report);
    // The count after a failure too, so the report says what is left.
    std::int64_t waiting = 0;
    const ArchiveResult counted = local.unsentCount(waiting);
    if (counted.ok)
        report.waiting = waiting;
    return result.ok ? counted : result;
}

} // namespace valdex
