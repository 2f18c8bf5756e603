/*
 * Reads the figures behind the Day and Period views of a store from the central database and
 * checks every row before it is used. ReadStoreDay runs three statements in turn, for the
 * calendar, the units and the hours. ReadStorePeriod runs one statement over the day rollups and
 * folds its rows into days, comparing bit masks of hours with the opening hours. The PeriodDay
 * methods then derive a day's state from its units, so nothing derived from them has to be kept in
 * step.
 */
#include "store_figures.h"

#include "central/sql_number.h"

#include <bit>

namespace valdex {
namespace {

// A store's opening hours on a date ($2): a closed day has none, else the weekday's own hours
// (which may be none), else the store's default.
constexpr const char* kDayOpening =
    "SELECT CASE WHEN c.date IS NOT NULL THEN NULL WHEN w.store IS NOT NULL THEN w.opens"
    " ELSE s.default_opens END, CASE WHEN c.date IS NOT NULL THEN NULL"
    " WHEN w.store IS NOT NULL THEN w.closes ELSE s.default_closes END, COALESCE(c.reason, '')"
    " FROM valdex_stores s LEFT JOIN valdex_closed_days c ON c.store = s.store"
    " AND c.date = $2::date LEFT JOIN valdex_opening_hours w ON w.store = s.store"
    " AND w.weekday = EXTRACT(ISODOW FROM $2::date) WHERE s.store = $1::text";

// The order by unit decides the order of the door columns in the Day view.
constexpr const char* kUnits =
    "SELECT unit FROM valdex_store_units WHERE store = $1::text ORDER BY unit";

// A zoneless row of an older Valdex has no start; it sorts by its hour.
constexpr const char* kDayHours =
    "SELECT unit, hour, COALESCE(EXTRACT(EPOCH FROM start)::bigint, 0), count,"
    " zero_filled OR merged OR gap_filled, outage FROM valdex_hours"
    " WHERE date = $2::date AND store = $1::text ORDER BY hour, start, unit";

// Each date of the period and each unit of the store: the date's opening hours, the unit's day
// rollup and that of the same weekday 52 weeks before, and whether that day was a closed one.
constexpr const char* kPeriod =
    "WITH s AS (SELECT store, default_opens, default_closes FROM valdex_stores"
    " WHERE store = $1::text),"
    " cal AS (SELECT d::date AS date, EXTRACT(ISODOW FROM d)::int AS weekday,"
    " CASE WHEN c.date IS NOT NULL THEN NULL WHEN w.store IS NOT NULL THEN w.opens"
    " ELSE s.default_opens END AS opens, CASE WHEN c.date IS NOT NULL THEN NULL"
    " WHEN w.store IS NOT NULL THEN w.closes ELSE s.default_closes END AS closes,"
    " COALESCE(c.reason, '') AS reason"
    " FROM s CROSS JOIN generate_series($2::date, $3::date, interval '1 day') AS d"
    " LEFT JOIN valdex_closed_days c ON c.store = s.store AND c.date = d::date"
    " LEFT JOIN valdex_opening_hours w ON w.store = s.store"
    " AND w.weekday = EXTRACT(ISODOW FROM d))"
    " SELECT cal.date, cal.weekday, cal.opens, cal.closes, cal.reason, su.unit,"
    " COALESCE(u.total, 0), COALESCE(u.present_mask, 0), COALESCE(u.flagged_mask, 0),"
    " COALESCE(p.total, 0), COALESCE(p.present_mask, 0), pc.date IS NOT NULL"
    " FROM cal CROSS JOIN valdex_store_units su"
    " LEFT JOIN valdex_unit_days u ON u.store = su.store AND u.unit = su.unit"
    " AND u.date = cal.date"
    " LEFT JOIN valdex_unit_days p ON p.store = su.store AND p.unit = su.unit"
    " AND p.date = cal.date - 364"
    " LEFT JOIN valdex_closed_days pc ON pc.store = su.store AND pc.date = cal.date - 364"
    " WHERE su.store = $1::text ORDER BY cal.date, su.unit";

// Must match the SELECT list of kPeriod; AddPeriodRow reads its columns by position, so a column
// added there shifts the indexes too.
constexpr std::size_t kPeriodColumns = 12;
constexpr int kHoursPerDay = 24;

// An empty text is how a missing hour arrives and counts as a valid answer. The range includes 24,
// since a store open until midnight closes at 24.
bool ReadHourOfDay(const std::string& text, std::optional<int>& hour) {
    if (text.empty()) {
        hour.reset();
        return true;
    }
    int value = 0;
    if (!ReadSqlNumber(text, value) || value < 0 || value > kHoursPerDay)
        return false;
    hour = value;
    return true;
}

// Reads three adjacent columns from first: opens, closes and the reason. Both hours must be there
// or neither, and opens must be below closes, so later code may dereference closes once opens is
// known to be set. An opening past midnight, such as 20 to 2, is refused.
bool ReadOpening(const SqlRow& row, std::size_t first, DayOpening& opening) {
    if (!ReadHourOfDay(row[first], opening.opens) ||
        !ReadHourOfDay(row[first + 1], opening.closes) ||
        opening.opens.has_value() != opening.closes.has_value())
        return false;
    opening.closedReason = row[first + 2];
    return !opening.opens || *opening.opens < *opening.closes;
}

// The units are the sixteen letters from a to p; another text makes the whole read fail.
bool ReadUnit(const std::string& text, char& unit) {
    if (text.size() != 1 || text[0] < 'a' || text[0] > 'p')
        return false;
    unit = text[0];
    return true;
}

// The open hours of the day as bits 1 << hour.
unsigned OpenMask(const DayOpening& opening) {
    // A closed day has no open hours, and the return also keeps the empty optionals below from
    // being dereferenced.
    if (!opening.open())
        return 0;
    // Subtracting the two powers sets the bits from opens up to but not including closes. Open
    // from 9 to 12 gives 4096 - 512 = 3584, the bits 9, 10 and 11. A closing hour of 24 still fits
    // in 32 bits.
    return (1U << static_cast<unsigned>(*opening.closes)) -
           (1U << static_cast<unsigned>(*opening.opens));
}

ArchiveResult Shape(const char* what) {
    return {false, std::string("cannot read ") + what + ": the server gave back another shape"};
}

// PostgreSQL writes a true boolean as "t" in its text format. An hour here runs from 0 to 23,
// unlike a closing hour, which may be 24.
bool ReadHourRow(const SqlRow& row, UnitHour& hour) {
    if (row.size() != 6 || !ReadUnit(row[0], hour.unit) || !ReadSqlNumber(row[1], hour.hour) ||
        !ReadSqlNumber(row[2], hour.start) || !ReadSqlNumber(row[3], hour.count))
        return false;
    hour.filled = row[4] == "t";
    hour.outage = row[5] == "t";
    return hour.hour >= 0 && hour.hour < kHoursPerDay;
}

// Adds one row of kPeriod to the days: a new date starts a new day.
bool AddPeriodRow(const SqlRow& row, std::vector<PeriodDay>& days) {
    if (row.size() != kPeriodColumns)
        return false;
    // Comparing with the last day alone is enough because kPeriod sorts by date. The date's
    // columns repeat on each unit's row and are read from the first one.
    if (days.empty() || days.back().date != row[0]) {
        PeriodDay day;
        day.date = row[0];
        if (!ReadSqlNumber(row[1], day.weekday) || !ReadOpening(row, 2, day.opening))
            return false;
        // Starts as true when this date is open and the date 364 days before was not a closed day;
        // the units' rows below can only turn it to false.
        day.previousComplete = row[11] != "t" && day.opening.open();
        days.push_back(std::move(day));
    }
    PeriodDay& day = days.back();
    UnitDayFigures unit;
    unsigned present = 0;
    unsigned flagged = 0;
    unsigned previousPresent = 0;
    std::int64_t previousTotal = 0;
    if (!ReadUnit(row[5], unit.unit) || !ReadSqlNumber(row[6], unit.total) ||
        !ReadSqlNumber(row[7], present) || !ReadSqlNumber(row[8], flagged) ||
        !ReadSqlNumber(row[9], previousTotal) || !ReadSqlNumber(row[10], previousPresent))
        return false;
    const unsigned open = OpenMask(day.opening);
    // Open hours without a row are the open bits absent from the present mask. With the open mask
    // 3584 and hours 9 and 11 present (2560), bit 10 remains and the count is 1. Hours outside the
    // opening affect neither this count nor the filled mark.
    unit.missingOpenHours = std::popcount(open & ~present);
    unit.filled = (open & flagged) != 0;
    day.previousTotal += previousTotal;
    // The earlier day is measured against the opening hours of this date, not its own, so that
    // both totals cover the same hours. One unit lacking one of them marks the earlier day
    // incomplete.
    if ((open & ~previousPresent) != 0)
        day.previousComplete = false;
    day.units.push_back(unit);
    return true;
}

} // namespace

std::int64_t PeriodDay::total() const {
    std::int64_t sum = 0;
    for (const UnitDayFigures& unit : units)
        sum += unit.total;
    return sum;
}

// A closed day is not complete although it has no missing hours, which keeps it out of the weekly
// averages.
bool PeriodDay::complete() const {
    return opening.open() && missingOpenHours() == 0;
}

// The sum is in door-hours: two units that lack the same hour count as 2.
int PeriodDay::missingOpenHours() const {
    int missing = 0;
    for (const UnitDayFigures& unit : units)
        missing += unit.missingOpenHours;
    return missing;
}

bool PeriodDay::filled() const {
    for (const UnitDayFigures& unit : units) {
        if (unit.filled)
            return true;
    }
    return false;
}

ArchiveResult ReadStoreDay(CentralSession& session, const std::string& store,
                           const std::string& date, StoreDay& day) {
    day = {};
    day.date = date;
    std::vector<SqlRow> rows;
    ArchiveResult result = session.run(kDayOpening, {store, date}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's calendar: " + result.reason};
    // No row means the store is not in valdex_stores; the opening then stays empty, as on a closed
    // day, and the reading goes on.
    if (rows.size() == 1 && (rows[0].size() != 3 || !ReadOpening(rows[0], 0, day.opening)))
        return Shape("the store's calendar");
    result = session.run(kUnits, {store}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's units: " + result.reason};
    for (const SqlRow& row : rows) {
        char unit = 'a';
        if (row.size() != 1 || !ReadUnit(row[0], unit))
            return Shape("the store's units");
        day.units.push_back(unit);
    }
    result = session.run(kDayHours, {store, date}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's hours: " + result.reason};
    for (const SqlRow& row : rows) {
        UnitHour hour;
        if (!ReadHourRow(row, hour))
            return Shape("the store's hours");
        day.hours.push_back(hour);
    }
    return {};
}

// The days are kept as they were when the statement fails, but a row of another shape leaves them
// partly filled. A store without units gives no rows and so no days, since the statement pairs the
// dates with the units.
ArchiveResult ReadStorePeriod(CentralSession& session, const std::string& store,
                              const Period& period, std::vector<PeriodDay>& days) {
    std::vector<SqlRow> rows;
    const ArchiveResult result = session.run(kPeriod, {store, period.from, period.to}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's days: " + result.reason};
    days.clear();
    for (const SqlRow& row : rows) {
        if (!AddPeriodRow(row, days))
            return Shape("the store's days");
    }
    return {};
}

} // namespace valdex
