/*
 * Reads the league of stores, the names of the stores and the regions and groups for the filters,
 * all limited to what an account may see. ScopeValues supplies the first two parameters of each
 * statement, so the limit is applied in the database and rows outside it do not reach the portal.
 * The league statement does the comparing and counting itself; the code here binds its parameters
 * and turns the text of each row into numbers.
 */
#include "store_league.h"

#include "archive/central_values.h"
#include "central/sql_number.h"

namespace valdex {
namespace {

// Each store the account sees, for every date of the period and the same date 52 weeks (364
// days, so the same weekday) before: its opening hours by the calendar (a closed day, or a
// weekday without hours, has none), then its day rollup, read by date for the two periods only
// (the planner, which guesses a thousand dates, would read the whole table otherwise). A day is
// incomplete when fewer units had hours than the store has, or an open hour is missing from one
// of them.
constexpr const char* kLeague =
    "WITH scope AS MATERIALIZED (SELECT s.store, s.default_opens, s.default_closes,"
    " COALESCE(p.region, '') AS region, COALESCE(p.store_group, '') AS store_group,"
    " COALESCE(su.units, 0) AS units"
    " FROM valdex_stores s LEFT JOIN valdex_store_places p ON p.store = s.store"
    " LEFT JOIN (SELECT store, COUNT(*) AS units FROM valdex_store_units GROUP BY store) su"
    " ON su.store = s.store"
    " WHERE ($1::boolean OR s.store = ANY($2::text[]))"
    " AND ($5::text = '' OR COALESCE(p.region, '') = $5::text)"
    " AND ($6::text = '' OR COALESCE(p.store_group, '') = $6::text)),"
    " period_days AS MATERIALIZED (SELECT sd.* FROM valdex_store_days sd"
    " WHERE (sd.date BETWEEN $3::date AND $4::date"
    " OR sd.date BETWEEN $3::date - 364 AND $4::date - 364)"
    " AND ($1::boolean OR sd.store = ANY($2::text[]))),"
    " days AS (SELECT scope.*, shift, (d::date - shift) AS date FROM scope"
    " CROSS JOIN (VALUES (0), (364)) AS shifts(shift)"
    " CROSS JOIN generate_series($3::date, $4::date, interval '1 day') AS d),"
    " calendar AS (SELECT days.store, days.region, days.store_group, days.units, days.shift,"
    " days.date, CASE WHEN c.date IS NOT NULL THEN NULL WHEN w.store IS NOT NULL THEN w.opens"
    " ELSE days.default_opens END AS opens, CASE WHEN c.date IS NOT NULL THEN NULL"
    " WHEN w.store IS NOT NULL THEN w.closes ELSE days.default_closes END AS closes FROM days"
    " LEFT JOIN valdex_closed_days c ON c.store = days.store AND c.date = days.date"
    " LEFT JOIN valdex_opening_hours w ON w.store = days.store"
    " AND w.weekday = EXTRACT(ISODOW FROM days.date)),"
    " judged AS (SELECT calendar.*, COALESCE(sd.total, 0) AS total,"
    " COALESCE((1 << closes) - (1 << opens), 0) AS open_mask, COALESCE(sd.units, 0) AS units_in,"
    " COALESCE(sd.present_all, 0) AS present_all, COALESCE(sd.flagged_any, 0) AS flagged_any"
    " FROM calendar LEFT JOIN period_days sd ON sd.store = calendar.store"
    " AND sd.date = calendar.date),"
    " marked AS (SELECT judged.*, open_mask <> 0 AS open, (open_mask <> 0 AND"
    " (units_in < units OR (open_mask & ~present_all) <> 0)) AS incomplete FROM judged)"
    " SELECT store, region, store_group,"
    " COALESCE(SUM(total) FILTER (WHERE shift = 0), 0),"
    " COALESCE(SUM(total) FILTER (WHERE shift = 364), 0),"
    " COUNT(*) FILTER (WHERE shift = 0 AND open),"
    " COALESCE(SUM(closes - opens) FILTER (WHERE shift = 0 AND open), 0),"
    " COUNT(*) FILTER (WHERE shift = 0 AND NOT open),"
    " COUNT(*) FILTER (WHERE shift = 0 AND incomplete),"
    " COUNT(*) FILTER (WHERE shift = 0 AND open AND (open_mask & flagged_any) <> 0),"
    " COALESCE(SUM(CASE WHEN units_in < units THEN closes - opens"
    " ELSE bit_count((open_mask & ~present_all)::bit(32)) END)"
    " FILTER (WHERE shift = 0 AND open), 0),"
    " COUNT(*) FILTER (WHERE shift = 364 AND incomplete)"
    " FROM marked GROUP BY store, region, store_group ORDER BY store";

// One statement fetches both lists, with a tag in the first column telling them apart. UNION,
// unlike UNION ALL, removes duplicates, so a region shared by several stores comes back once.
// Empty names are left out because an empty choice already stands for all.
constexpr const char* kPlaces =
    "SELECT 'r', p.region FROM valdex_store_places p WHERE p.region <> ''"
    " AND ($1::boolean OR p.store = ANY($2::text[]))"
    " UNION SELECT 'g', p.store_group FROM valdex_store_places p WHERE p.store_group <> ''"
    " AND ($1::boolean OR p.store = ANY($2::text[])) ORDER BY 1, 2";

// Uses the same scope condition as the league, so the two agree on which stores the account sees.
constexpr const char* kSeenStores =
    "SELECT store FROM valdex_stores WHERE $1::boolean OR store = ANY($2::text[])"
    " ORDER BY store";

// The size of the final SELECT list of kLeague. ReadRow goes by position, so a column added or
// moved there needs the same change here and in ReadRow.
constexpr std::size_t kLeagueColumns = 12;

// The texts are taken as they are; the numbers are read in the order of the SELECT list, and the
// first one that fails ends the reading. A line for which this returns false is partly filled and
// must not be used.
bool ReadRow(const SqlRow& row, LeagueRow& line) {
    if (row.size() != kLeagueColumns)
        return false;
    line.store = row[0];
    line.region = row[1];
    line.group = row[2];
    // Missing hours are counted per store, not per door. If a store is open from 9 to 17 and only
    // two of its three units have a rollup, the whole 8 hours count as missing. If all three have
    // one and two open hours are absent from present_all, it is 2, however many units lack them.
    return ReadSqlNumber(row[3], line.total) && ReadSqlNumber(row[4], line.previousTotal) &&
           ReadSqlNumber(row[5], line.openDays) && ReadSqlNumber(row[6], line.openHours) &&
           ReadSqlNumber(row[7], line.closedDays) && ReadSqlNumber(row[8], line.incompleteDays) &&
           ReadSqlNumber(row[9], line.filledDays) && ReadSqlNumber(row[10], line.missingHours) &&
           ReadSqlNumber(row[11], line.previousIncompleteDays);
}

} // namespace

// The order is fixed: the statements take the flag as $1 and the array as $2. With "true" the
// condition holds for every store and the array has no effect, so a head office account needs no
// list. For another role an empty list matches no store. ArrayLiteral builds the array as one text
// value, which keeps store names out of the SQL itself.
std::vector<std::string> ScopeValues(const PortalUser& account) {
    ArrayLiteral stores;
    for (const std::string& store : account.stores)
        stores.addText(store);
    return {account.role == PortalRole::HeadOffice ? "true" : "false", stores.text()};
}

ArchiveResult ReadStoreLeague(CentralSession& session, const PortalUser& account,
                              const LeagueChoice& choice, std::vector<LeagueRow>& rows) {
    std::vector<std::string> values = ScopeValues(account);
    // These follow the scope as $3 to $6: from, to, region and group. An empty region or group
    // turns its condition in the statement off.
    values.insert(values.end(), {choice.from, choice.to, choice.region, choice.group});
    std::vector<SqlRow> read;
    const ArchiveResult result = session.run(kLeague, values, &read);
    if (!result.ok)
        return {false, "cannot read the stores' league: " + result.reason};
    // Cleared after the statement has succeeded, so a failed one leaves the caller's rows as they
    // were. A row of another shape later on leaves the lines read before it.
    rows.clear();
    for (const SqlRow& row : read) {
        LeagueRow line;
        if (!ReadRow(row, line))
            return {false, "cannot read the stores' league: the server gave back another shape"};
        rows.push_back(std::move(line));
    }
    return {};
}

// The list is independent of the page's period, region and group, so it also holds stores that a
// narrowed league leaves out.
ArchiveResult ReadSeenStores(CentralSession& session, const PortalUser& account,
                             std::vector<std::string>& stores) {
    std::vector<SqlRow> read;
    const ArchiveResult result = session.run(kSeenStores, ScopeValues(account), &read);
    if (!result.ok)
        return {false, "cannot read the stores: " + result.reason};
    stores.clear();
    for (const SqlRow& row : read) {
        if (row.size() != 1)
            return {false, "cannot read the stores: another shape"};
        stores.push_back(row[0]);
    }
    return {};
}

// Both lists come from the stores the account sees, so the filters offer no region or group that
// belongs solely to other stores.
ArchiveResult ReadStorePlaces(CentralSession& session, const PortalUser& account,
                              std::vector<std::string>& regions, std::vector<std::string>& groups) {
    std::vector<SqlRow> read;
    const ArchiveResult result = session.run(kPlaces, ScopeValues(account), &read);
    if (!result.ok)
        return {false, "cannot read the stores' regions and groups: " + result.reason};
    regions.clear();
    groups.clear();
    // The rows arrive sorted by tag and then by name, so both lists end up sorted without further
    // work. Any tag other than "r" goes to the groups.
    for (const SqlRow& row : read) {
        if (row.size() != 2)
            return {false, "cannot read the stores' regions and groups: another shape"};
        (row[0] == "r" ? regions : groups).push_back(row[1]);
    }
    return {};
}

} // namespace valdex
