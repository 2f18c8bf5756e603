#include "central_archive.h"

#include "central_schema.h"
#include "central_session.h"
#include "central_uri.h"
#include "config/unit_letters.h"
#include "platform/civil_time.h"
#include "store_name.h"

#include <algorithm>
#include <cstdio>

namespace valdex {
namespace {

// Rows per batch: one statement and one commit each.
constexpr std::size_t kBatchRows = 2000;

// The instants of years 1 to 9999, which dates "YYYY-MM-DD" can name.
constexpr CalTime kEarliestStart = -62135596800; // 0001-01-01T00:00:00Z
constexpr CalTime kLatestStart = 253402300799;   // 9999-12-31T23:59:59Z
constexpr int kMinutesPerDay = 24 * 60;

// Each batch goes as one array per column, so the statement has the same twelve values however
// many rows it carries. An hour is keyed by the instant it started; a resent hour replaces the
// row.
constexpr const char* kUpsert =
    "INSERT INTO valdex_hours(store, time_zone, unit, start, utc_offset, date, hour, count,"
    " zero_filled, merged, gap_filled, outage)"
    " SELECT $1::text, $2::text, * FROM unnest($3::char(1)[], $4::timestamptz[], $5::smallint[],"
    " $6::date[], $7::smallint[], $8::integer[], $9::boolean[], $10::boolean[], $11::boolean[],"
    " $12::boolean[])"
    " ON CONFLICT(store, unit, start) DO UPDATE SET time_zone = excluded.time_zone,"
    " utc_offset = excluded.utc_offset, date = excluded.date, hour = excluded.hour,"
    " count = excluded.count, zero_filled = excluded.zero_filled, merged = excluded.merged,"
    " gap_filled = excluded.gap_filled, outage = excluded.outage, forwarded_at = now()";

// The zone goes into every row, and a head office reads each row's local time by it: only a name
// of PostgreSQL's zone database will do, not an abbreviation or a POSIX rule it would also take.
constexpr const char* kKnownZone = "SELECT EXISTS(SELECT 1 FROM pg_timezone_names WHERE name = $1)";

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
        append(m_outage, hour.marks.outage ? "t" : "f");
        return true;
    }

    // The statement's values after the store and its zone.
    void appendTo(std::vector<std::string>& values) const {
        for (const std::string* column :
             {&m_units, &m_starts, &m_offsets, &m_dates, &m_hours, &m_counts, &m_zeroFilled,
              &m_merged, &m_gapFilled, &m_outage})
            values.push_back("{" + *column + "}");
    }

  private:
    static void append(std::string& column, const std::string& element) {
        if (!column.empty())
            column += ',';
        column += element;
    }

    std::string m_units, m_starts, m_offsets, m_dates, m_hours, m_counts, m_zeroFilled, m_merged,
        m_gapFilled, m_outage;
};

ArchiveResult CheckTimeZone(CentralSession& session, const std::string& zone) {
    std::vector<SqlRow> rows;
    const ArchiveResult looked = session.run(kKnownZone, {zone}, &rows);
    if (!looked.ok)
        return {false, session.where() + ": cannot look up the time zone \"" + zone +
                           "\": " + looked.reason};
    if (rows.empty() || rows[0].empty() || rows[0][0] != "t")
        return {false, session.where() + ": the time zone \"" + zone +
                           "\" is not a name PostgreSQL knows: give this store's IANA time "
                           "zone, e.g. Europe/Berlin"};
    return {};
}

// Upserts one batch; it is committed when this returns true, as the statement runs on its own.
ArchiveResult SendBatch(CentralSession& session, const CentralSettings& central,
                        const std::vector<UnsentHour>& hours) {
    BatchColumns columns;
    for (const UnsentHour& hour : hours) {
        if (!columns.add(hour))
            return {false, session.where() + ": cannot send the hour of unit '" +
                               std::string(1, hour.unit) + "' dated \"" + hour.date + "\" hour " +
                               std::to_string(hour.hour) + " starting at " +
                               std::to_string(hour.start) + " (UTC offset " +
                               std::to_string(hour.utcOffsetMinutes) +
                               " minutes): not a unit a-p and a start in that local date and hour"};
    }
    std::vector<std::string> values{central.store, central.timeZone};
    columns.appendTo(values);
    const ArchiveResult stored = session.run(kUpsert, values);
    if (!stored.ok)
        return {false, session.where() + ": cannot store " + std::to_string(hours.size()) +
                           " hours: " + stored.reason};
    return {};
}

// Sends batches until the hours that waited at the start are through: hours saved meanwhile
// cannot keep it going for ever.
ArchiveResult SendAll(CountArchive& local, CentralSession& session, const CentralSettings& central,
                      std::int64_t waitedAtStart, ForwardReport& report) {
    std::vector<UnsentHour> hours;
    for (std::int64_t left = waitedAtStart; left > 0;) {
        ArchiveResult result = local.readUnsentHours(kBatchRows, hours);
        if (!result.ok || hours.empty())
            return result;
        result = SendBatch(session, central, hours);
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
                                 ForwardReport& report, ForwardLimits limits) {
    const auto started = std::chrono::steady_clock::now();
    report = {};
    // Counted first, so that refused settings still say how many hours wait.
    ArchiveResult result = local.unsentCount(report.waiting);
    CentralAddress address;
    if (result.ok)
        result = ReadCentralUri(central.uri, address);
    if (result.ok)
        result = CheckStoreName(central.store);
    if (!result.ok || report.waiting == 0)
        return result;

    CentralSession session(address, {started + limits.allowed, limits.allowed, limits.stopFd});
    result = session.open();
    if (!result.ok)
        result.reason = session.where() + ": " + result.reason;
    if (result.ok)
        result = PrepareCentralSchema(session);
    if (result.ok)
        result = CheckTimeZone(session, central.timeZone);
    // The rows of version 1 first, so that a resent hour meets its placed row.
    if (result.ok)
        result = PlaceZonelessHours(session, central.store, central.timeZone);
    if (result.ok)
        result = SendAll(local, session, central, report.waiting, report);
    // The count after a failure too, so the report says what is left.
    std::int64_t waiting = 0;
    const ArchiveResult counted = local.unsentCount(waiting);
    if (counted.ok)
        report.waiting = waiting;
    return result.ok ? counted : result;
}

} // namespace valdex
