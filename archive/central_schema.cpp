#include "central_schema.h"

#include <array>
#include <charconv>
#include <span>

namespace valdex {
namespace {

bool ReadNumber(const std::string& text, int& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

// The advisory lock every store takes to look at and create the schema: "valdex" in ASCII.
constexpr std::int64_t kSchemaLock = 0x76616c646578;

// Version 1: every hour of every store, keyed by store, unit, date and hour, which serves "one
// store, one unit, a date range"; by_day serves "all stores, one day". The last statement of
// every step records the version it reaches.
constexpr std::array kCentralVersion1{
    "CREATE TABLE valdex_schema(version INTEGER PRIMARY KEY,"
    " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())",
    "CREATE TABLE valdex_hours(store TEXT NOT NULL, unit CHAR(1) NOT NULL, date DATE NOT NULL,"
    " hour SMALLINT NOT NULL, count INTEGER NOT NULL, zero_filled BOOLEAN NOT NULL,"
    " merged BOOLEAN NOT NULL, gap_filled BOOLEAN NOT NULL,"
    " forwarded_at TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY(store, unit, date, hour))",
    "CREATE INDEX valdex_hours_by_day ON valdex_hours(date, store)",
    "INSERT INTO valdex_schema(version) VALUES(1)",
};

// Version 2: an hour is the instant it started. Each row carries that instant, the UTC offset
// then and the store's IANA zone beside the local date and hour, and is keyed by store, unit and
// start, so a day has 23, 24 or 25 rows per unit; the key serves "one store, one unit, a range"
// and by_day still serves "all stores, one day". Rows of version 1 know no zone: their start
// stays NULL until their store places them (PlaceZonelessHours), and valdex_hours_zoneless finds
// them. A head office lines up one local hour across zones by the local columns, e.g. every
// store's Mondays at 09:00 in October 2026:
//   SELECT store, unit, date, count FROM valdex_hours WHERE date BETWEEN '2026-10-01' AND
//   '2026-10-31' AND EXTRACT(ISODOW FROM date) = 1 AND hour = 9 ORDER BY date, store, unit
// or from the instant, by EXTRACT(ISODOW FROM start AT TIME ZONE time_zone) and
// EXTRACT(HOUR FROM start AT TIME ZONE time_zone).
constexpr std::array kCentralVersion2{
    "ALTER TABLE valdex_hours DROP CONSTRAINT valdex_hours_pkey, ADD COLUMN start TIMESTAMPTZ,"
    " ADD COLUMN utc_offset SMALLINT, ADD COLUMN time_zone TEXT,"
    " ADD CONSTRAINT valdex_hours_placed CHECK((start IS NULL) = (utc_offset IS NULL)"
    " AND (start IS NULL) = (time_zone IS NULL)),"
    " ADD CONSTRAINT valdex_hours_key UNIQUE(store, unit, start)",
    "CREATE UNIQUE INDEX valdex_hours_zoneless ON valdex_hours(store, unit, date, hour)"
    " WHERE start IS NULL",
    "INSERT INTO valdex_schema(version) VALUES(2)",
};

// Version 3: an hour in which the unit marked a power outage is flagged `outage`; its count is
// what the unit counted in it, 0 when it only left its mark. The rows a store forwarded before
// know no outage; a store whose archive mended such a row sends it again, and it replaces them.
constexpr std::array kCentralVersion3{
    "ALTER TABLE valdex_hours ADD COLUMN outage BOOLEAN NOT NULL DEFAULT false",
    "INSERT INTO valdex_schema(version) VALUES(3)",
};

// Version 4: the health of every store beside its hours. A store's row carries its time zone and
// default opening hours (STORE_HOUR_START/END); its calendar may give a weekday its own hours, or
// none, and name closed days. Its runs and what each unit did in them come with the hours. Two
// rollups, kept by the forwarder as it sends, spare the health rules a scan of the hours: each
// unit's newest hour, and per unit and local date one bit per local hour (1 << hour) for hours
// present, counted (count > 0) and flagged (zero-filled, merged, gap-filled or an outage). The
// outage hours have an index of their own. What version 3 holds fills the new tables; a store
// forwarding with this version then sets its own zone and hours.
constexpr std::array kCentralVersion4{
    "CREATE TABLE valdex_stores(store TEXT PRIMARY KEY, time_zone TEXT NOT NULL,"
    " default_opens SMALLINT NOT NULL DEFAULT 8, default_closes SMALLINT NOT NULL DEFAULT 21,"
    " last_forward_at TIMESTAMPTZ,"
    " CONSTRAINT valdex_stores_hours CHECK(0 <= default_opens AND default_opens < default_closes"
    " AND default_closes <= 24))",
    "CREATE TABLE valdex_opening_hours("
    "store TEXT NOT NULL REFERENCES valdex_stores ON DELETE CASCADE,"
    " weekday SMALLINT NOT NULL CHECK(weekday BETWEEN 1 AND 7), opens SMALLINT, closes SMALLINT,"
    " CONSTRAINT valdex_opening_hours_range CHECK((opens IS NULL AND closes IS NULL)"
    " OR (0 <= opens AND opens < closes AND closes <= 24)), PRIMARY KEY(store, weekday))",
    "CREATE TABLE valdex_closed_days("
    "store TEXT NOT NULL REFERENCES valdex_stores ON DELETE CASCADE, date DATE NOT NULL,"
    " reason TEXT NOT NULL, PRIMARY KEY(store, date))",
    "CREATE TABLE valdex_runs(store TEXT NOT NULL REFERENCES valdex_stores ON DELETE CASCADE,"
    " run_id BIGINT NOT NULL, started_at TIMESTAMPTZ NOT NULL, ended_at TIMESTAMPTZ,"
    " units_found TEXT NOT NULL, error_lines INTEGER NOT NULL, error_text TEXT NOT NULL,"
    " forwarded_at TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY(store, run_id))",
    "CREATE INDEX valdex_runs_by_start ON valdex_runs(store, started_at)",
    "CREATE TABLE valdex_run_units(store TEXT NOT NULL, run_id BIGINT NOT NULL,"
    " unit CHAR(1) NOT NULL, result TEXT NOT NULL, verdict TEXT,"
    " outages_not_corrected BOOLEAN NOT NULL, clock_read_at TIMESTAMPTZ, clock_error_min INTEGER,"
    " power_outages INTEGER NOT NULL, PRIMARY KEY(store, run_id, unit),"
    " FOREIGN KEY(store, run_id) REFERENCES valdex_runs ON DELETE CASCADE)",
    "CREATE INDEX valdex_run_units_by_unit ON valdex_run_units(store, unit, run_id)",
    "CREATE TABLE valdex_store_units("
    "store TEXT NOT NULL REFERENCES valdex_stores ON DELETE CASCADE, unit CHAR(1) NOT NULL,"
    " last_hour_start TIMESTAMPTZ, PRIMARY KEY(store, unit))",
    "CREATE TABLE valdex_unit_days(store TEXT NOT NULL, unit CHAR(1) NOT NULL, date DATE NOT NULL,"
    " present_mask INTEGER NOT NULL, counted_mask INTEGER NOT NULL,"
    " flagged_mask INTEGER NOT NULL, PRIMARY KEY(store, unit, date))",
    "CREATE INDEX valdex_unit_days_by_date ON valdex_unit_days(date, store)",
    "CREATE INDEX valdex_hours_outages ON valdex_hours(store, unit, start) WHERE outage",
    "INSERT INTO valdex_stores(store, time_zone) SELECT stores.store, COALESCE((SELECT time_zone"
    " FROM valdex_hours h WHERE h.store = stores.store AND start IS NOT NULL"
    " ORDER BY start DESC LIMIT 1), 'UTC') FROM (SELECT DISTINCT store FROM valdex_hours) stores",
    "INSERT INTO valdex_store_units(store, unit, last_hour_start)"
    " SELECT store, unit, MAX(start) FROM valdex_hours GROUP BY store, unit",
    "INSERT INTO valdex_unit_days(store, unit, date, present_mask, counted_mask, flagged_mask)"
    " SELECT store, unit, date, bit_or(1 << hour),"
    " bit_or(CASE WHEN count > 0 THEN 1 << hour ELSE 0 END),"
    " bit_or(CASE WHEN zero_filled OR merged OR gap_filled OR outage THEN 1 << hour ELSE 0 END)"
    " FROM valdex_hours GROUP BY store, unit, date",
    "INSERT INTO valdex_schema(version) VALUES(4)",
};

// Version 5: the figures head office's pages show, kept beside the masks so that no page sums a
// period's hours. Each unit's day gets its total; each store's day the sum of its units' totals,
// how many units had hours that day, the hours every one of them has (bit_and of the present
// masks) and the hours any of them had flagged. A store's region and group, head office's to set
// with SQL, sort the stores into the pages' filters.
constexpr std::array kCentralVersion5{
    "ALTER TABLE valdex_unit_days ADD COLUMN total BIGINT NOT NULL DEFAULT 0",
    "UPDATE valdex_unit_days d SET total = s.total FROM (SELECT store, unit, date,"
    " SUM(count) AS total FROM valdex_hours GROUP BY store, unit, date) s"
    " WHERE d.store = s.store AND d.unit = s.unit AND d.date = s.date",
    "CREATE TABLE valdex_store_days("
    "store TEXT NOT NULL REFERENCES valdex_stores ON DELETE CASCADE, date DATE NOT NULL,"
    " total BIGINT NOT NULL, units SMALLINT NOT NULL, present_all INTEGER NOT NULL,"
    " flagged_any INTEGER NOT NULL, PRIMARY KEY(store, date))",
    "CREATE INDEX valdex_store_days_by_date ON valdex_store_days(date)",
    "INSERT INTO valdex_store_days(store, date, total, units, present_all, flagged_any)"
    " SELECT d.store, d.date, SUM(d.total), COUNT(*), bit_and(d.present_mask),"
    " bit_or(d.flagged_mask) FROM valdex_unit_days d JOIN valdex_stores s ON s.store = d.store"
    " GROUP BY d.store, d.date",
    "CREATE TABLE valdex_store_places("
    "store TEXT PRIMARY KEY REFERENCES valdex_stores ON DELETE CASCADE,"
    " region TEXT NOT NULL DEFAULT '', store_group TEXT NOT NULL DEFAULT '')",
    "INSERT INTO valdex_schema(version) VALUES(5)",
};

// Step i brings the schema from version i to version i + 1.
constexpr std::array<std::span<const char* const>, kCentralSchemaVersion> kCentralMigrations{
    kCentralVersion1,
    kCentralVersion2,
    kCentralVersion3,
    kCentralVersion4,
    kCentralVersion5,
};

// The store's zoneless rows are taken out and put back placed. PostgreSQL reads a repeated local
// time as its second occurrence, so each local time is read twice: `guess` is PostgreSQL's
// reading, `early` uses the offset in force a day before, which comes before any change near the
// hour. Where both give the local time back, it was repeated and the earlier one is its first
// occurrence; where guess does not, the time was skipped and early reads it with the offset
// before the change. The local date and hour then follow from the instant, as a forwarded hour's
// do: a skipped 02:00 becomes 03:00 and joins the 03:00 row.
constexpr const char* kPlaceZoneless =
    "WITH settings AS (SELECT $1::text AS store, $2::text AS zone),"
    " zoneless AS (DELETE FROM valdex_hours USING settings"
    " WHERE valdex_hours.store = settings.store AND start IS NULL"
    " RETURNING unit, date + make_interval(hours => hour) AS local, count, zero_filled, merged,"
    " gap_filled, forwarded_at),"
    " readings AS (SELECT zoneless.*, settings.*, local AT TIME ZONE zone AS guess,"
    " (local - (((local - interval '1 day') AT TIME ZONE 'UTC') AT TIME ZONE zone"
    " - (local - interval '1 day'))) AT TIME ZONE 'UTC' AS early FROM zoneless, settings),"
    " placed AS (SELECT readings.*, CASE WHEN guess AT TIME ZONE zone <> local THEN early"
    " WHEN early AT TIME ZONE zone = local THEN LEAST(early, guess) ELSE guess END AS start"
    " FROM readings)"
    " INSERT INTO valdex_hours(store, unit, start, utc_offset, time_zone, date, hour, count,"
    " zero_filled, merged, gap_filled, forwarded_at)"
    " SELECT store, unit, start,"
    " EXTRACT(EPOCH FROM (start AT TIME ZONE zone) - (start AT TIME ZONE 'UTC')) / 60, zone,"
    " (start AT TIME ZONE zone)::date, EXTRACT(HOUR FROM start AT TIME ZONE zone), SUM(count),"
    " bool_or(zero_filled), bool_or(merged) OR COUNT(*) > 1, bool_or(gap_filled),"
    " MAX(forwarded_at) FROM placed GROUP BY store, zone, unit, start";

// The version the database holds: 0 before the first step.
ArchiveResult ReadVersion(CentralSession& session, int& version) {
    std::vector<SqlRow> rows;
    ArchiveResult result =
        session.run("SELECT to_regclass('valdex_schema') IS NOT NULL", {}, &rows);
    if (!result.ok)
        return result;
    if (rows.empty() || rows[0].empty() || rows[0][0] != "t") {
        version = 0;
        return {};
    }
    result = session.run("SELECT COALESCE(MAX(version), 0) FROM valdex_schema", {}, &rows);
    if (!result.ok)
        return result;
    if (rows.empty() || rows[0].empty() || !ReadNumber(rows[0][0], version))
        return {false, "the schema version is not a number"};
    return {};
}

// The lock goes with the transaction; the version is read after it is taken, so a store that
// waited sees what the one before it created. A reason follows the session's where().
ArchiveResult MigrateLocked(CentralSession& session) {
    ArchiveResult result =
        session.run("SELECT pg_advisory_xact_lock($1)", {std::to_string(kSchemaLock)});
    int version = 0;
    if (result.ok)
        result = ReadVersion(session, version);
    if (!result.ok)
        return {false, "cannot prepare the schema: " + result.reason};
    if (version > kCentralSchemaVersion || version < 0)
        return {false, "schema version " + std::to_string(version) +
                           " is not one this program knows (up to " +
                           std::to_string(kCentralSchemaVersion) + ")"};
    for (int step = version; step < kCentralSchemaVersion; ++step) {
        for (const char* statement : kCentralMigrations[static_cast<std::size_t>(step)]) {
            result = session.run(statement);
            if (!result.ok)
                return {false, "cannot prepare the schema: " + result.reason};
        }
    }
    return {};
}

} // namespace

ArchiveResult PrepareCentralSchema(CentralSession& session) {
    const std::string what = session.where() + ": cannot prepare the schema: ";
    ArchiveResult result = session.run("BEGIN");
    if (!result.ok)
        return {false, what + result.reason};
    result = MigrateLocked(session);
    if (!result.ok) {
        session.run("ROLLBACK");
        return {false, session.where() + ": " + result.reason};
    }
    result = session.run("COMMIT");
    if (!result.ok)
        return {false, what + result.reason};
    return {};
}

ArchiveResult PlaceZonelessHours(CentralSession& session, const std::string& store,
                                 const std::string& timeZone) {
    std::vector<SqlRow> rows;
    ArchiveResult result =
        session.run("SELECT EXISTS(SELECT 1 FROM valdex_hours WHERE store = $1 AND start IS NULL)",
                    {store}, &rows);
    if (!result.ok)
        return {false,
                session.where() + ": cannot look for hours without a time zone: " + result.reason};
    if (rows.empty() || rows[0].empty() || rows[0][0] != "t")
        return {};
    result = session.run(kPlaceZoneless, {store, timeZone});
    if (!result.ok)
        return {false, session.where() +
                           ": cannot place the hours of schema version 1 in the time zone \"" +
                           timeZone + "\": " + result.reason};
    return {};
}

} // namespace valdex
