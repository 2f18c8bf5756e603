#include "health_rules.h"

#include "sql_number.h"

#include <algorithm>
#include <map>

namespace valdex {
namespace {

// Whether the store (alias s, with default_opens and default_closes) is open in the local hour of
// `local`, a timestamp without zone: not a closed day, and within the weekday's own hours or,
// without them, the store's default hours. A weekday row with no hours is closed all day. Needs
// the joins CalendarAt(local) gives.
std::string OpenAt(const std::string& local) {
    const std::string hour = "EXTRACT(HOUR FROM " + local + ")";
    return "(c.date IS NULL AND CASE WHEN o.store IS NULL THEN " + hour +
           " >= s.default_opens AND " + hour + " < s.default_closes ELSE COALESCE(" + hour +
           " >= o.opens AND " + hour + " < o.closes, false) END)";
}

// The store's opening hours (o) of the weekday of `local` and its closed day (c) on that date.
std::string CalendarAt(const std::string& local) {
    return " LEFT JOIN valdex_opening_hours o ON o.store = s.store"
           " AND o.weekday = EXTRACT(ISODOW FROM " +
           local + ") LEFT JOIN valdex_closed_days c ON c.store = s.store AND c.date = (" + local +
           ")::date";
}

// One row per store: its zone, last forwarding, whether it is open now and why it is closed
// today, the open hours since its last forwarding, and its runs of the last 7 days. The open
// hours are the whole hours elapsed since the forwarding, each counted when the calendar has the
// store open at its middle; a store that never finished a forwarding counts from 14 days back,
// the most this counts. $1: now, seconds since 1970.
std::string StoresSql() {
    return "WITH stores AS (SELECT s.*, to_timestamp($1::bigint) AS now,"
           " to_timestamp($1::bigint) AT TIME ZONE s.time_zone AS local_now"
           " FROM valdex_stores s)"
           " SELECT s.store, s.time_zone,"
           " COALESCE(EXTRACT(EPOCH FROM s.last_forward_at)::bigint::text, ''), " +
           OpenAt("s.local_now") +
           ", c.date IS NOT NULL, COALESCE(c.reason, ''), silent.hours, runs.complete,"
           " runs.incomplete FROM stores s" +
           CalendarAt("s.local_now") +
           " CROSS JOIN LATERAL (SELECT count(*) AS hours FROM (SELECT s.store, s.default_opens,"
           " s.default_closes, (COALESCE(s.last_forward_at, s.now - interval '336 hours')"
           " + make_interval(hours => k) - interval '30 minutes') AT TIME ZONE s.time_zone"
           " AS local FROM generate_series(1, LEAST(336, FLOOR(EXTRACT(EPOCH FROM s.now"
           " - COALESCE(s.last_forward_at, s.now - interval '336 hours')) / 3600)::integer)) k) s" +
           CalendarAt("s.local") + " WHERE " + OpenAt("s.local") +
           ") silent"
           " CROSS JOIN LATERAL (SELECT count(*) FILTER (WHERE NOT failed) AS complete,"
           " count(*) FILTER (WHERE failed) AS incomplete FROM (SELECT EXISTS(SELECT 1"
           " FROM valdex_run_units u WHERE u.store = r.store AND u.run_id = r.run_id"
           " AND u.result NOT IN ('saved', 'saved_raw', 'imported', 'imported_raw')) AS failed"
           " FROM valdex_runs r WHERE r.store = s.store"
           " AND r.started_at > s.now - interval '7 days' AND r.started_at <= s.now) store_runs)"
           " runs ORDER BY s.store COLLATE \"C\"";
}

// One row per unit of a store: its newest hour, the result of its newest run, the clock error of
// the newest run that read its clock, in how many of the store's newest K runs it did not answer
// (no answer, not found, or not called at all: a unit that stops answering is called by the
// store's later runs no more, yet it is still the store's) and how many it saved nothing in, and
// on how many of the last 7 local dates (closed days left out) it marked
// an outage. The store's newest runs are found once per store, not once per unit. $1: now;
// $2, $3: K of not answering and of not saved.
constexpr const char* kUnitsSql =
    "WITH clock AS (SELECT to_timestamp($1::bigint) AS now),"
    " newest_runs AS (SELECT s.store, k.run_id, k.place FROM valdex_stores s"
    " CROSS JOIN LATERAL (SELECT run_id, row_number() OVER (ORDER BY run_id DESC) AS place"
    " FROM valdex_runs r WHERE r.store = s.store ORDER BY run_id DESC"
    " LIMIT GREATEST($2::integer, $3::integer)) k),"
    " listened AS (SELECT store, count(*) FILTER (WHERE place <= $2::integer) AS runs"
    " FROM newest_runs GROUP BY store),"
    " failing AS (SELECT u.store, u.unit, count(*) FILTER (WHERE n.place <= $2::integer"
    " AND u.result NOT IN ('no_answer', 'not_found')) AS answered_runs,"
    " count(*) FILTER (WHERE n.place <= $3::integer"
    " AND u.result IN ('not_saved', 'format_error')) AS unsaved_runs"
    " FROM newest_runs n JOIN valdex_run_units u ON u.store = n.store AND u.run_id = n.run_id"
    " GROUP BY u.store, u.unit)"
    " SELECT su.store, su.unit, COALESCE(EXTRACT(EPOCH FROM su.last_hour_start)::bigint::text,"
    " ''), COALESCE(newest.result, ''), COALESCE(clock_read.clock_error_min::text, ''),"
    " COALESCE(l.runs, 0) - COALESCE(f.answered_runs, 0), COALESCE(f.unsaved_runs, 0),"
    " outages.days"
    " FROM valdex_store_units su JOIN valdex_stores s ON s.store = su.store CROSS JOIN clock"
    " LEFT JOIN listened l ON l.store = su.store"
    " LEFT JOIN failing f ON f.store = su.store AND f.unit = su.unit"
    " LEFT JOIN LATERAL (SELECT result FROM valdex_run_units u WHERE u.store = su.store"
    " AND u.unit = su.unit ORDER BY run_id DESC LIMIT 1) newest ON true"
    " LEFT JOIN LATERAL (SELECT clock_error_min FROM valdex_run_units u WHERE u.store = su.store"
    " AND u.unit = su.unit AND clock_error_min IS NOT NULL ORDER BY run_id DESC LIMIT 1)"
    " clock_read ON true"
    " CROSS JOIN LATERAL (SELECT count(DISTINCT (h.start AT TIME ZONE s.time_zone)::date) AS days"
    " FROM valdex_hours h WHERE h.store = su.store AND h.unit = su.unit AND h.outage"
    " AND h.start > clock.now - interval '7 days' AND h.start <= clock.now"
    " AND NOT EXISTS(SELECT 1 FROM valdex_closed_days c WHERE c.store = su.store"
    " AND c.date = (h.start AT TIME ZONE s.time_zone)::date)) outages"
    " ORDER BY su.store COLLATE \"C\", su.unit";

// The units whose sensor saw nobody on their store's newest complete open day among the 7 before
// today (local), the newest open day for which some unit of the store has every open hour: a day
// the night's forwarding has not brought in full yet is passed over, so the rule holds its state
// from midnight until the forwarding. A unit so found had every open hour archived, none counted
// and none zero-filled, merged, gap-filled or an outage, while another unit of the store counted in
// an open hour that day. Open hours are the weekday's own or the default ones; a closed day is
// never looked at. The unit days are read once, those of the local dates any zone can have in the
// last 8 days. $1: now.
constexpr const char* kDeadSensorsSql =
    "WITH days AS (SELECT s.store, d.date, CASE WHEN c.date IS NOT NULL THEN 0"
    " WHEN o.store IS NULL THEN (1 << s.default_closes) - (1 << s.default_opens)"
    " WHEN o.opens IS NULL THEN 0 ELSE (1 << o.closes) - (1 << o.opens) END AS open_mask"
    " FROM valdex_stores s CROSS JOIN LATERAL (SELECT (to_timestamp($1::bigint)"
    " AT TIME ZONE s.time_zone)::date - back AS date FROM generate_series(1, 7) back) d"
    " LEFT JOIN valdex_opening_hours o ON o.store = s.store"
    " AND o.weekday = EXTRACT(ISODOW FROM d.date)"
    " LEFT JOIN valdex_closed_days c ON c.store = s.store AND c.date = d.date),"
    " recent AS (SELECT * FROM valdex_unit_days WHERE date BETWEEN"
    " (to_timestamp($1::bigint) AT TIME ZONE 'UTC')::date - 8"
    " AND (to_timestamp($1::bigint) AT TIME ZONE 'UTC')::date + 1),"
    " newest AS (SELECT DISTINCT ON (days.store) days.* FROM days WHERE open_mask <> 0"
    " AND EXISTS(SELECT 1 FROM recent ud WHERE ud.date = days.date AND ud.store = days.store"
    " AND ud.present_mask & days.open_mask = days.open_mask)"
    " ORDER BY days.store, days.date DESC)"
    " SELECT ud.store, ud.unit FROM newest n JOIN recent ud ON ud.date = n.date"
    " AND ud.store = n.store WHERE ud.present_mask & n.open_mask = n.open_mask"
    " AND ud.counted_mask & n.open_mask = 0 AND ud.flagged_mask & n.open_mask = 0"
    " AND EXISTS(SELECT 1 FROM recent other WHERE other.date = n.date"
    " AND other.store = n.store AND other.unit <> ud.unit"
    " AND other.counted_mask & n.open_mask <> 0)"
    " ORDER BY ud.store COLLATE \"C\", ud.unit";

// The most open hours the silent-store count reaches: 14 days.
constexpr int kMostSilentOpenHours = 336;

// "" reads as unknown.
template <typename Number>
bool ReadOptional(const std::string& text, std::optional<Number>& number) {
    number.reset();
    if (text.empty())
        return true;
    Number value{};
    if (!ReadSqlNumber(text, value))
        return false;
    number = value;
    return true;
}

bool ReadStore(const SqlRow& row, const HealthThresholds& thresholds, StoreHealthState& store) {
    if (row.size() != 9)
        return false;
    store.store = row[0];
    store.timeZone = row[1];
    store.openNow = row[3] == "t";
    if (row[4] == "t")
        store.closedToday = row[5];
    if (!ReadOptional(row[2], store.lastForwardAt) ||
        !ReadSqlNumber(row[6], store.silentOpenHours) ||
        !ReadSqlNumber(row[7], store.completeRuns7d) ||
        !ReadSqlNumber(row[8], store.incompleteRuns7d))
        return false;
    store.silentOpenHours = std::min(store.silentOpenHours, kMostSilentOpenHours);
    if (store.silentOpenHours > thresholds.silentStoreOpenHours)
        store.firing.push_back(HealthRule::SilentStore);
    return true;
}

// The unit's rules but the dead sensor, which another query finds.
bool ReadUnit(const SqlRow& row, const HealthThresholds& thresholds, UnitHealthState& unit) {
    if (row.size() != 8 || row[1].size() != 1)
        return false;
    unit.unit = row[1][0];
    unit.lastResult = row[3];
    int silentRuns = 0;
    int unsavedRuns = 0;
    int outageDays = 0;
    if (!ReadOptional(row[2], unit.lastHourStart) ||
        !ReadOptional(row[4], unit.clockErrorMinutes) || !ReadSqlNumber(row[5], silentRuns) ||
        !ReadSqlNumber(row[6], unsavedRuns) || !ReadSqlNumber(row[7], outageDays))
        return false;
    if (silentRuns >= thresholds.notAnsweringRuns)
        unit.firing.push_back(HealthRule::UnitNotAnswering);
    if (unsavedRuns >= thresholds.notSavedRuns)
        unit.firing.push_back(HealthRule::CountsNotSaved);
    if (unit.clockErrorMinutes && std::abs(*unit.clockErrorMinutes) > thresholds.clockDriftMinutes)
        unit.firing.push_back(HealthRule::ClockDrift);
    if (outageDays >= thresholds.outageDays)
        unit.firing.push_back(HealthRule::PowerOutages);
    return true;
}

// Keeps the unit's rules in the order of HealthRule.
void AddDeadSensor(UnitHealthState& unit) {
    unit.firing.push_back(HealthRule::DeadSensor);
    std::sort(unit.firing.begin(), unit.firing.end());
}

ArchiveResult Query(CentralSession& session, const HealthQuery& query, std::vector<SqlRow>& rows) {
    const ArchiveResult result = session.run(query.sql.c_str(), query.values, &rows);
    if (!result.ok)
        return {false, session.where() + ": cannot read " + query.what + ": " + result.reason};
    return {};
}

ArchiveResult Unreadable(CentralSession& session, const HealthQuery& query) {
    return {false, session.where() + ": cannot read " + std::string(query.what) +
                       ": a row is not as expected"};
}

} // namespace

std::vector<HealthQuery> HealthQueries(UnixTime now, const HealthThresholds& thresholds) {
    const std::string nowText = std::to_string(now);
    return {
        {"the stores", StoresSql(), {nowText}},
        {"the units",
         kUnitsSql,
         {nowText, std::to_string(thresholds.notAnsweringRuns),
          std::to_string(thresholds.notSavedRuns)}},
        {"the dead sensors", kDeadSensorsSql, {nowText}},
    };
}

ArchiveResult ReadChainHealth(CentralSession& session, UnixTime now,
                              const HealthThresholds& thresholds, ChainHealth& health) {
    health = {};
    health.generatedAt = now;
    const std::vector<HealthQuery> queries = HealthQueries(now, thresholds);
    // Compiling these short statements would take longer than running them.
    ArchiveResult result = session.run("SELECT set_config('jit', 'off', false)");
    if (!result.ok)
        return {false, session.where() + ": cannot turn off JIT compiling: " + result.reason};
    std::vector<SqlRow> rows;
    result = Query(session, queries[0], rows);
    if (!result.ok)
        return result;
    std::map<std::string, std::size_t> storeIndex;
    for (const SqlRow& row : rows) {
        StoreHealthState store;
        if (!ReadStore(row, thresholds, store))
            return Unreadable(session, queries[0]);
        storeIndex[store.store] = health.stores.size();
        health.stores.push_back(std::move(store));
    }

    result = Query(session, queries[1], rows);
    if (!result.ok)
        return result;
    for (const SqlRow& row : rows) {
        UnitHealthState unit;
        const auto store = row.empty() ? storeIndex.end() : storeIndex.find(row[0]);
        if (store == storeIndex.end() || !ReadUnit(row, thresholds, unit))
            return Unreadable(session, queries[1]);
        health.stores[store->second].units.push_back(std::move(unit));
    }

    result = Query(session, queries[2], rows);
    if (!result.ok)
        return result;
    for (const SqlRow& row : rows) {
        const auto store = row.size() != 2 ? storeIndex.end() : storeIndex.find(row[0]);
        if (store == storeIndex.end())
            return Unreadable(session, queries[2]);
        std::vector<UnitHealthState>& units = health.stores[store->second].units;
        const auto unit = std::find_if(units.begin(), units.end(), [&](const UnitHealthState& u) {
            return row[1].size() == 1 && u.unit == row[1][0];
        });
        if (unit == units.end())
            return Unreadable(session, queries[2]);
        AddDeadSensor(*unit);
    }
    health.databaseUp = true;
    return {};
}

} // namespace valdex
