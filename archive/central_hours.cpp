#include "central_hours.h"

#include "central_values.h"
#include "config/unit_letters.h"
#include "platform/civil_time.h"

#include <cstdio>

namespace valdex {
namespace {

// Rows per batch: one transaction each.
constexpr std::size_t kBatchRows = 2000;

// The instants of years 1 to 9999, which dates "YYYY-MM-DD" can name.
constexpr CalTime kEarliestStart = -62135596800; // 0001-01-01T00:00:00Z
constexpr CalTime kLatestStart = 253402300799;   // 9999-12-31T23:59:59Z
constexpr int kMinutesPerDay = 24 * 60;

// An hour is keyed by the instant it started; a resent hour replaces the row. The statement gives
// back every unit and date the batch touched: the dates the rows have now, and those the replaced
// rows had, which differ when the store's zone changed. All parts of one statement see the rows
// as they were before it, so `before` reads the old dates.
constexpr const char* kUpsert =
    "WITH batch AS (SELECT * FROM unnest($3::char(1)[], $4::timestamptz[], $5::smallint[],"
    " $6::date[], $7::smallint[], $8::integer[], $9::boolean[], $10::boolean[], $11::boolean[],"
    " $12::boolean[]) AS b(unit, start, utc_offset, date, hour, count, zero_filled, merged,"
    " gap_filled, outage)),"
    " before AS (SELECT h.unit, h.date FROM valdex_hours h JOIN batch b ON h.store = $1::text"
    " AND h.unit = b.unit AND h.start = b.start),"
    " stored AS (INSERT INTO valdex_hours(store, time_zone, unit, start, utc_offset, date, hour,"
    " count, zero_filled, merged, gap_filled, outage)"
    " SELECT $1::text, $2::text, * FROM batch"
    " ON CONFLICT(store, unit, start) DO UPDATE SET time_zone = excluded.time_zone,"
    " utc_offset = excluded.utc_offset, date = excluded.date, hour = excluded.hour,"
    " count = excluded.count, zero_filled = excluded.zero_filled, merged = excluded.merged,"
    " gap_filled = excluded.gap_filled, outage = excluded.outage, forwarded_at = now()"
    " RETURNING unit, date)"
    " SELECT unit, date FROM stored UNION SELECT unit, date FROM before";

// The masks of the touched units and dates, worked out again from all their hours: bit h is
// local hour h, so the two rows of a repeated autumn hour share a bit. A date left without hours
// keeps a row of empty masks.
constexpr const char* kUnitDays =
    "INSERT INTO valdex_unit_days(store, unit, date, present_mask, counted_mask, flagged_mask,"
    " total)"
    " SELECT $1::text, t.unit, t.date, COALESCE(bit_or(1 << h.hour), 0),"
    " COALESCE(bit_or(CASE WHEN h.count > 0 THEN 1 << h.hour ELSE 0 END), 0),"
    " COALESCE(bit_or(CASE WHEN h.zero_filled OR h.merged OR h.gap_filled OR h.outage"
    " THEN 1 << h.hour ELSE 0 END), 0), COALESCE(SUM(h.count), 0)"
    " FROM unnest($2::char(1)[], $3::date[]) AS t(unit, date) LEFT JOIN valdex_hours h"
    " ON h.store = $1::text AND h.unit = t.unit AND h.date = t.date GROUP BY t.unit, t.date"
    " ON CONFLICT(store, unit, date) DO UPDATE SET present_mask = excluded.present_mask,"
    " counted_mask = excluded.counted_mask, flagged_mask = excluded.flagged_mask,"
    " total = excluded.total";

// The store's days the batch touched, summed again from their units' days.
constexpr const char* kStoreDays =
    "INSERT INTO valdex_store_days(store, date, total, units, present_all, flagged_any)"
    " SELECT store, date, SUM(total), COUNT(*), bit_and(present_mask), bit_or(flagged_mask)"
    " FROM valdex_unit_days WHERE store = $1::text AND date = ANY($2::date[])"
    " GROUP BY store, date"
    " ON CONFLICT(store, date) DO UPDATE SET total = excluded.total, units = excluded.units,"
    " present_all = excluded.present_all, flagged_any = excluded.flagged_any";

// Each unit's newest hour only moves forward; a resent older hour leaves it.
constexpr const char* kStoreUnits =
    "INSERT INTO valdex_store_units(store, unit, last_hour_start)"
    " SELECT $1::text, unit, MAX(start) FROM unnest($2::char(1)[], $3::timestamptz[])"
    " AS b(unit, start) GROUP BY unit"
    " ON CONFLICT(store, unit) DO UPDATE SET last_hour_start ="
    " GREATEST(valdex_store_units.last_hour_start, excluded.last_hour_start)";

bool IsDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9'))
            return false;
    }
    return true;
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
    char date[16];
    std::snprintf(date, sizeof date, "%04lld-%02d-%02d", static_cast<long long>(local.year),
                  local.month, local.day);
    return date == hour.date && local.hour == hour.hour;
}

// The columns of a batch. Their elements are letters, digits, dashes and colons only, checked or
// made here, so none needs quoting.
class HourColumns final {
  public:
    bool add(const UnsentHour& hour) {
        std::size_t slot = 0;
        if (!UnitSlot(hour.unit, slot) || !IsDate(hour.date) || !StartsInItsLocalHour(hour))
            return false;
        m_units.add(std::string(1, hour.unit));
        m_starts.add(UtcTimestamp(hour.start));
        m_offsets.add(std::to_string(hour.utcOffsetMinutes));
        m_dates.add(hour.date);
        m_hours.add(std::to_string(hour.hour));
        m_counts.add(std::to_string(hour.count));
        m_zeroFilled.add(hour.marks.zeroFilled ? "t" : "f");
        m_merged.add(hour.marks.merged ? "t" : "f");
        m_gapFilled.add(hour.marks.gapFilled ? "t" : "f");
        m_outage.add(hour.marks.outage ? "t" : "f");
        return true;
    }

    // The upsert's values after the store and its zone.
    void appendTo(std::vector<std::string>& values) const {
        for (const ArrayLiteral* column :
             {&m_units, &m_starts, &m_offsets, &m_dates, &m_hours, &m_counts, &m_zeroFilled,
              &m_merged, &m_gapFilled, &m_outage})
            values.push_back(column->text());
    }

    std::string units() const { return m_units.text(); }
    std::string starts() const { return m_starts.text(); }

  private:
    ArrayLiteral m_units, m_starts, m_offsets, m_dates, m_hours, m_counts, m_zeroFilled, m_merged,
        m_gapFilled, m_outage;
};

// The upsert, then the rollups of what it touched, in one transaction.
ArchiveResult StoreBatch(CentralSession& session, const CentralSettings& central,
                         const HourColumns& columns) {
    std::vector<std::string> values{central.store, central.timeZone};
    columns.appendTo(values);
    std::vector<SqlRow> touched;
    ArchiveResult result = session.run(kUpsert, values, &touched);
    if (!result.ok)
        return result;
    ArrayLiteral units;
    ArrayLiteral dates;
    for (const SqlRow& row : touched) {
        if (row.size() != 2)
            return {false, "the server gave back rows of another shape"};
        units.add(row[0]);
        dates.add(row[1]);
    }
    result = session.run(kUnitDays, {central.store, units.text(), dates.text()});
    if (result.ok)
        result = session.run(kStoreDays, {central.store, dates.text()});
    if (result.ok)
        result = session.run(kStoreUnits, {central.store, columns.units(), columns.starts()});
    return result;
}

ArchiveResult SendBatch(CentralSession& session, const CentralSettings& central,
                        const std::vector<UnsentHour>& hours) {
    HourColumns columns;
    for (const UnsentHour& hour : hours) {
        if (!columns.add(hour))
            return {false, session.where() + ": cannot send the hour of unit '" +
                               std::string(1, hour.unit) + "' dated \"" + hour.date + "\" hour " +
                               std::to_string(hour.hour) + " starting at " +
                               std::to_string(hour.start) + " (UTC offset " +
                               std::to_string(hour.utcOffsetMinutes) +
                               " minutes): not a unit a-p and a start in that local date and hour"};
    }
    const ArchiveResult stored =
        RunInTransaction(session, [&] { return StoreBatch(session, central, columns); });
    if (!stored.ok)
        return {false, session.where() + ": cannot store " + std::to_string(hours.size()) +
                           " hours: " + stored.reason};
    return {};
}

} // namespace

ArchiveResult SendUnsentHours(CountArchive& local, CentralSession& session,
                              const CentralSettings& central, std::int64_t waitedAtStart,
                              ForwardReport& report) {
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

} // namespace valdex
