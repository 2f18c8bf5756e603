#include "central_archive.h"

#include "central_hours.h"
#include "central_runs.h"
#include "central_schema.h"
#include "central_session.h"
#include "central_uri.h"
#include "store_name.h"

namespace valdex {
namespace {

// The zone goes into every row, and a head office reads each row's local time by it: only a name
// of PostgreSQL's zone database will do, not an abbreviation or a POSIX rule it would also take.
constexpr const char* kKnownZone = "SELECT EXISTS(SELECT 1 FROM pg_timezone_names WHERE name = $1)";

// The store's row carries its zone and, when the settings give them, its default hours; without
// them a new row takes the table's defaults and an old one keeps its own.
constexpr const char* kStoreWithHours =
    "INSERT INTO valdex_stores(store, time_zone, default_opens, default_closes)"
    " VALUES($1, $2, $3, $4) ON CONFLICT(store) DO UPDATE SET time_zone = excluded.time_zone,"
    " default_opens = excluded.default_opens, default_closes = excluded.default_closes";
constexpr const char* kStoreWithoutHours =
    "INSERT INTO valdex_stores(store, time_zone) VALUES($1, $2)"
    " ON CONFLICT(store) DO UPDATE SET time_zone = excluded.time_zone";

constexpr const char* kForwardComplete =
    "UPDATE valdex_stores SET last_forward_at = now() WHERE store = $1";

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

ArchiveResult UpsertStore(CentralSession& session, const CentralSettings& central) {
    const ArchiveResult stored =
        central.storeHours
            ? session.run(kStoreWithHours, {central.store, central.timeZone,
                                            std::to_string(central.storeHours->start),
                                            std::to_string(central.storeHours->end)})
            : session.run(kStoreWithoutHours, {central.store, central.timeZone});
    if (!stored.ok)
        return {false, session.where() + ": cannot store the store's row: " + stored.reason};
    return {};
}

ArchiveResult MarkForwardComplete(CentralSession& session, const std::string& store) {
    const ArchiveResult marked = session.run(kForwardComplete, {store});
    if (!marked.ok)
        return {false, session.where() + ": cannot record the forwarding's end: " + marked.reason};
    return {};
}

// The hours and runs that wait now; on failure the report keeps what it had.
ArchiveResult CountWaiting(const CountArchive& local, ForwardReport& report) {
    std::int64_t hours = 0;
    std::int64_t runs = 0;
    ArchiveResult result = local.unsentCount(hours);
    if (result.ok)
        result = local.unsentRunCount(runs);
    if (result.ok) {
        report.waiting = hours;
        report.runsWaiting = runs;
    }
    return result;
}

} // namespace

ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report, ForwardLimits limits) {
    const auto started = std::chrono::steady_clock::now();
    report = {};
    // Counted first, so that refused settings still say how many hours wait.
    ArchiveResult result = CountWaiting(local, report);
    CentralAddress address;
    if (result.ok)
        result = ReadCentralUri(central.uri, address);
    if (result.ok)
        result = CheckStoreName(central.store);
    if (!result.ok || (report.waiting == 0 && report.runsWaiting == 0))
        return result;
    const std::int64_t hoursAtStart = report.waiting;
    const std::int64_t runsAtStart = report.runsWaiting;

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
    // Before the hours and runs, whose rows of the store's units refer to it.
    if (result.ok)
        result = UpsertStore(session, central);
    if (result.ok)
        result = SendUnsentHours(local, session, central, hoursAtStart, report);
    if (result.ok)
        result = SendUnsentRuns(local, session, central.store, runsAtStart, report);
    if (result.ok)
        result = MarkForwardComplete(session, central.store);
    // The count after a failure too, so the report says what is left.
    const ArchiveResult counted = CountWaiting(local, report);
    return result.ok ? counted : result;
}

} // namespace valdex
