// The chain's central database at full size: 300 stores of 16 units with a year of hours (about
// 42 million rows), their runs and the health tables, in a private PostgreSQL server that syncs
// every commit. Prints how long the fill took, the health read's p50/p99 with each of its
// statements explained (and whether any of them scans the year's hours), the two health pages
// over 1,000 requests, head office's portal under 20 users for a minute (p50/p99 per page, each
// page's statements explained, the server's memory), and the nightly forwarding of every store
// at once.
//   central_bench [STORES [DAYS]]     defaults: 300 stores, 365 days
#include "archive/central_archive.h"
#include "archive/central_schema.h"
#include "archive/central_uri.h"
#include "central/health_rules.h"
#include "portal_load.h"
#include "tests/app/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace valdex;
using SteadyClock = std::chrono::steady_clock;

// The fill statements and CollectNight's endRun spell the letters a to p out, so a change here
// needs the same change there.
constexpr int kUnits = 16;
// kFillHours has this zone written into its SQL as well; the two must stay the same, or the
// stores' zone and their hours' labels disagree.
constexpr const char* kZone = "Europe/Berlin";

double SecondsSince(SteadyClock::time_point started) {
    return std::chrono::duration<double>(SteadyClock::now() - started).count();
}

// Pads the index to three digits, so 7 gives "Store 007". The fill, the portal's accounts and the
// forwarding take their names from here, which is what makes them mean the same stores.
std::string StoreName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Store %03d", index);
    return name;
}

// The allowance counts from this call, not from the session's opening. The statement timeout gets
// the same length, so a single long statement may use all of it.
SessionLimits Limits(std::chrono::seconds allowed) {
    SessionLimits limits{SteadyClock::now() + allowed, allowed};
    limits.statementTimeout = allowed;
    return limits;
}

bool Run(CentralSession& session, const std::string& sql, const std::vector<std::string>& values,
         std::vector<SqlRow>* rows = nullptr) {
    // The reason is printed here, so callers need only pass the false on.
    const ArchiveResult result = session.run(sql.c_str(), values, rows);
    if (!result.ok)
        std::fprintf(stderr, "%s\n", result.reason.c_str());
    return result.ok;
}

// A year of one store's hours up to the hour before now, counting in the default opening hours;
// then its rollups and one run a night, each unit saved with its clock right. $1 store, $2 now,
// $3 days, $4 a number that varies the counts from store to store.
constexpr const char* kFillHours =
    "INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged, gap_filled,"
    " outage, start, utc_offset, time_zone) SELECT $1, u.unit,"
    " (t AT TIME ZONE 'Europe/Berlin')::date, EXTRACT(HOUR FROM t AT TIME ZONE 'Europe/Berlin'),"
    " CASE WHEN EXTRACT(HOUR FROM t AT TIME ZONE 'Europe/Berlin') BETWEEN 8 AND 20"
    " THEN (EXTRACT(EPOCH FROM t)::bigint / 3600 + ascii(u.unit) * 7 + $4::integer) % 60 + 1"
    " ELSE 0 END, false, false, false, false, t,"
    " EXTRACT(EPOCH FROM (t AT TIME ZONE 'Europe/Berlin') - (t AT TIME ZONE 'UTC')) / 60,"
    " 'Europe/Berlin' FROM unnest('{a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p}'::text[]) u(unit),"
    " generate_series(date_trunc('hour', to_timestamp($2::bigint)) - make_interval(days => "
    "$3::integer),"
    " date_trunc('hour', to_timestamp($2::bigint)) - interval '1 hour', interval '1 hour') t"
    " ORDER BY u.unit, t";
// Builds the daily summaries from the hours already in the table. Hour h is bit h of a mask: hours
// 8 and 9 give 256 + 512 = 768, and the second mask takes just the hours with a count above 0. The
// store's day ANDs its units' masks, so a bit survives when every unit has that hour. It reads the
// unit days through RETURNING, because a statement does not see the rows it inserts in the table
// itself. Columns go in by position and must follow the tables' order.
constexpr const char* kFillRollups =
    "WITH days AS (INSERT INTO valdex_unit_days SELECT store, unit, date, bit_or(1 << hour),"
    " bit_or(CASE WHEN count > 0 THEN 1 << hour ELSE 0 END), 0, SUM(count) FROM valdex_hours"
    " WHERE store = $1 GROUP BY store, unit, date RETURNING *),"
    " store_days AS (INSERT INTO valdex_store_days SELECT store, date, SUM(total), COUNT(*),"
    " bit_and(present_mask), 0 FROM days GROUP BY store, date RETURNING 1)"
    " INSERT INTO valdex_store_units SELECT store, unit, MAX(start) FROM valdex_hours"
    " WHERE store = $1 GROUP BY store, unit";
// Run n starts at one o'clock on the day that lies $3 - n days before $2: with 365 days, run 365
// is today's and run 1 is 364 days older. The new runs pass through RETURNING to the second
// insert, which pairs them with the 16 units, giving 365 x 16 = 5,840 rows a store.
constexpr const char* kFillRuns =
    "WITH runs AS (INSERT INTO valdex_runs(store, run_id, started_at, ended_at, units_found,"
    " error_lines, error_text) SELECT $1, n, started, started + interval '3 minutes',"
    " 'abcdefghijklmnop', 0, '' FROM (SELECT n, date_trunc('day', to_timestamp($2::bigint))"
    " - make_interval(days => $3::integer - n) + interval '1 hour' AS started"
    " FROM generate_series(1, $3::integer) n) nights RETURNING run_id, started_at)"
    " INSERT INTO valdex_run_units(store, run_id, unit, result, outages_not_corrected,"
    " clock_read_at, clock_error_min, power_outages) SELECT $1, run_id, u.unit, 'saved', false,"
    " started_at, 0, 0 FROM runs, unnest('{a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p}'::text[]) u(unit)";

bool FillChain(CentralSession& session, int stores, int days, UnixTime now) {
    // One moment for the whole fill, so the stores cover the same hours however long the loop
    // takes.
    const std::string nowText = std::to_string(now);
    const std::string daysText = std::to_string(days);
    const SteadyClock::time_point started = SteadyClock::now();
    for (int index = 0; index < stores; ++index) {
        // The index also goes into kFillHours as $4 and shifts the counts, which run from 1 to 60
        // in opening hours. For unit a (97 x 7 = 679, which leaves 19 modulo 60) in an hour whose
        // number since the epoch divides by 60, store 0 counts 20 and store 1 counts 21. The hours
        // go in before the rollups, which are computed from them.
        const std::string store = StoreName(index);
        if (!Run(session,
                 "INSERT INTO valdex_stores(store, time_zone, last_forward_at)"
                 " VALUES($1, $2, to_timestamp($3::bigint) - interval '10 hours')",
                 {store, kZone, nowText}) ||
            !Run(session, kFillHours, {store, nowText, daysText, std::to_string(index)}) ||
            !Run(session, kFillRollups, {store}) ||
            !Run(session, "INSERT INTO valdex_store_places VALUES($1, $2, $3)",
                 {store, "Region " + std::to_string(index % 6),
                  index % 2 ? "Mall" : "High street"}) ||
            !Run(session, kFillRuns, {store, nowText, daysText}))
            return false;
        // Progress after 25 stores and after the last one; flushed, since output sent to a file or
        // pipe would otherwise wait in the buffer.
        if ((index + 1) % 25 == 0 || index + 1 == stores) {
            std::printf("  filled %3d stores in %6.0f s\n", index + 1, SecondsSince(started));
            std::fflush(stdout);
        }
    }
    // Gives the planner statistics on the freshly loaded tables. Without them the plans and times
    // below could rest on wrong row estimates.
    return Run(session,
               "ANALYZE valdex_hours, valdex_stores, valdex_store_units, valdex_unit_days,"
               " valdex_store_days, valdex_store_places, valdex_runs, valdex_run_units",
               {});
}

// Sorts its own copy and rounds the position down, without interpolating: of 50 values the p50 is
// index 24 and the p99 index 48, the second largest. `values` must not be empty, as size() - 1
// would wrap around.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// Reads the health `times` times; prints p50 and p99 and how many rules fire.
bool TimeHealthReads(CentralSession& session, UnixTime now, int times) {
    std::vector<double> seconds;
    // Shared by the reads; the figures counted after the loop are those of the last one.
    ChainHealth health;
    for (int i = 0; i < times; ++i) {
        const SteadyClock::time_point started = SteadyClock::now();
        const ArchiveResult result = ReadChainHealth(session, now, {}, health);
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", result.reason.c_str());
            return false;
        }
        seconds.push_back(SecondsSince(started));
    }
    // Rules fire on two levels, for a store and for a unit, and both go into the one total.
    std::size_t units = 0;
    std::size_t firing = 0;
    for (const StoreHealthState& store : health.stores) {
        units += store.units.size();
        firing += store.firing.size();
        for (const UnitHealthState& unit : store.units)
            firing += unit.firing.size();
    }
    std::printf("health read (%zu stores, %zu units, %zu rules firing), %d reads:"
                " p50 %.1f ms  p99 %.1f ms\n",
                health.stores.size(), units, firing, times, Percentile(seconds, 0.5) * 1000,
                Percentile(seconds, 0.99) * 1000);
    return true;
}

// Explains each statement of the health read as it runs; false when one scans valdex_hours
// whole.
bool ExplainHealthReads(CentralSession& session, UnixTime now) {
    bool noScan = true;
    // Takes the same `now` and the same empty argument as the timed reads, so main's plans belong
    // to the statements it has just timed.
    for (const HealthQuery& query : HealthQueries(now, {})) {
        std::vector<SqlRow> rows;
        // ANALYZE makes the server really execute the statement, so the plan shows actual times
        // and rows.
        if (!Run(session, "EXPLAIN (ANALYZE, BUFFERS) " + query.sql, query.values, &rows))
            return false;
        std::printf("\n-- %s\n", query.what);
        for (const SqlRow& row : rows) {
            // The conditional yields a temporary string, which the reference keeps alive until the
            // end of the loop body.
            const std::string& line = row.empty() ? std::string() : row[0];
            std::printf("%s\n", line.c_str());
            // A match on the plan's text, so a "Parallel Seq Scan on valdex_hours" counts as well.
            // The loop goes on after a hit, to print the remaining plans.
            if (line.find("Seq Scan on valdex_hours") != std::string::npos)
                noScan = false;
        }
    }
    std::printf("\nno statement scans valdex_hours whole: %s\n", noScan ? "yes" : "NO");
    return noScan;
}

// Runs valdex-central on the chain and times `times` requests of each of its two pages, one
// after another on fresh connections, as Prometheus scrapes.
bool TimeRequests(const std::string& uri, const std::string& folder, int times) {
    // Picked before the configuration is written, since the server reads it there and the clients
    // below connect to it.
    const int port = test::FreeLocalPort();
    {
        std::FILE* config = std::fopen((folder + "/central.conf").c_str(), "w");
        if (config == nullptr)
            return false;
        std::fprintf(config, "database = %s\nport = %d\n", uri.c_str(), port);
        // Closing flushes the file, so the server started next finds it complete.
        std::fclose(config);
    }
    test::ChildProcess server(VALDEX_CENTRAL_PATH, {"--config", folder + "/central.conf", "serve"},
                              folder, folder + "/central.out", folder + "/central.err");
    // The first refresh has read the chain once the health names its stores.
    const bool ready = test::WaitUntil(
        [port] {
            // A refused connection and an answer that names no units yet both count as not ready,
            // and the next attempt connects anew.
            test::HttpClient client(port);
            return client.send("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n") &&
                   test::BodyOf(client.response(std::chrono::seconds(5))).find("\"units\"") !=
                       std::string::npos;
        },
        120000);
    if (!ready) {
        std::fprintf(stderr, "valdex-central did not serve the chain within 2 minutes\n");
        return false;
    }
    for (const char* page : {"/metrics", "/api/health"}) {
        std::vector<double> seconds;
        std::size_t bytes = 0;
        for (int i = 0; i < times; ++i) {
            // Started before the client exists, so the time includes connecting, as it does for a
            // scraper that keeps no connection.
            const SteadyClock::time_point started = SteadyClock::now();
            test::HttpClient client(port);
            const std::string response =
                client.send(std::string("GET ") + page + " HTTP/1.1\r\nHost: x\r\n\r\n")
                    ? client.response(std::chrono::seconds(10))
                    : std::string();
            seconds.push_back(SecondsSince(started));
            // The first answer other than 200 ends the timing, so the printed percentiles cover
            // successful requests alone.
            if (test::StatusOf(response) != 200) {
                std::fprintf(stderr, "%s answered: %.80s\n", page, response.c_str());
                return false;
            }
            // Holds the size of the latest answer, which is the one printed for the page.
            bytes = response.size();
        }
        std::printf("%-12s %d requests: p50 %.2f ms  p99 %.2f ms  (%zu bytes each)\n", page, times,
                    Percentile(seconds, 0.5) * 1000, Percentile(seconds, 0.99) * 1000, bytes);
    }
    return true;
}

// One store's part in the forwarding. Its thread writes `result` and `report`, and the main thread
// reads them after the join, so they need no lock.
struct StoreNight {
    std::string store;
    std::string path;
    ArchiveResult result;
    ForwardReport report;
};

// The night's collection of one store: yesterday's hours of every unit in one ended run.
ArchiveResult CollectNight(CountArchive& archive, const Today& today) {
    std::int64_t run = 0;
    ArchiveResult result = archive.beginRun(std::time(nullptr), run);
    for (char unit = 'a'; result.ok && unit < 'a' + kUnits; ++unit) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {UnitResult::Saved};
        collection.today = today;
        collection.frameOffsetSeconds = 3600;
        // Hours 8 to 20 count 7 and the others 0, which makes 13 x 7 = 91 a unit. A store collects
        // 16 x 24 = 384 hours, and 300 stores 115,200.
        for (int hour = 0; hour < 24; ++hour)
            collection.hours.push_back(
                {today.yearDay - 1, hour, 8 <= hour && hour < 21 ? 7 : 0, {}});
        result = archive.saveUnit(run, collection);
    }
    if (result.ok)
        result = archive.endRun(run, std::time(nullptr), "abcdefghijklmnop", "");
    return result;
}

// Every store forwards its night at once, as the stores' PCs do after their runs; `what` names
// how they connect.
bool ForwardNight(const char* what, int stores, const std::string& uri, const std::string& folder,
                  Today today) {
    // Filled completely before the first thread starts: the threads hold references to its
    // elements, which a later push_back could move.
    std::vector<StoreNight> nights;
    for (int index = 0; index < stores; ++index)
        nights.push_back(
            {StoreName(index), folder + "/" + std::to_string(index) + ".sqlite", {}, {}});
    // One more than the stores, because the main thread arrives too and waits here until the
    // archives are ready. Collecting thus stays outside the measured time.
    std::latch collected(static_cast<std::ptrdiff_t>(nights.size()) + 1);
    std::latch go(1);
    std::vector<std::thread> threads;
    for (StoreNight& night : nights) {
        // `uri` and the latches are captured by reference; they outlast the threads, which are
        // joined before the function returns.
        threads.emplace_back([&night, &collected, &go, &uri, today] {
            CountArchive archive;
            night.result = archive.open(night.path);
            if (night.result.ok)
                night.result = CollectNight(archive, today);
            // Counted down after a failure as well; otherwise the main thread would wait forever
            // for that store.
            collected.count_down();
            go.wait();
            if (night.result.ok)
                night.result = ForwardUnsentHours(archive, {uri, night.store, kZone}, night.report);
        });
    }
    collected.arrive_and_wait();
    // Taken just before the threads are released. The time ends when the slowest store is done, so
    // the rate is that of the whole chain and not of one connection.
    const SteadyClock::time_point started = SteadyClock::now();
    go.count_down();
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = SecondsSince(started);
    std::int64_t rows = 0;
    int failed = 0;
    for (const StoreNight& night : nights) {
        rows += night.report.sent;
        // The increment runs for failed stores only, since && stops at a good one. All failures
        // are counted, but just the first prints its reason, so hundreds of similar ones do not
        // flood the output.
        if (!night.result.ok && failed++ == 0)
            std::fprintf(stderr, "%s: %s\n", night.store.c_str(), night.result.reason.c_str());
    }
    std::printf("nightly forwarding, %d stores at once, %s: %lld hours in %.2f s, %.0f hours/s,"
                " %d stores failed\n",
                stores, what, static_cast<long long>(rows), seconds,
                static_cast<double>(rows) / seconds, failed);
    return failed == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int stores = argc > 1 ? std::atoi(argv[1]) : 300;
    const int days = argc > 2 ? std::atoi(argv[2]) : 365;
    // atoi gives 0 for text that is no number, so such an argument ends here too.
    if (stores < 1 || days < 8) {
        std::fprintf(stderr, "usage: central_bench [STORES [DAYS]] (DAYS at least 8)\n");
        return 2;
    }
    ::setenv("TZ", kZone, 1);
    ::tzset();
    test::PostgresServer server(test::PostgresServer::Durability::Durable);
    CentralAddress address;
    if (!server.ok() || !ReadCentralUri(server.uri(), address).ok) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    // Used for the fill and for the first health reads, so the stores look as fresh to the rules
    // as they were filled, however long the fill took.
    const UnixTime now = static_cast<UnixTime>(std::time(nullptr));
    // Four hours for the whole session, which serves the fill and the health reads up to the last
    // ones after the forwarding.
    CentralSession session(address, Limits(std::chrono::hours(4)));
    ArchiveResult result = session.open();
    if (result.ok)
        result = PrepareCentralSchema(session);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.reason.c_str());
        return 1;
    }
    std::printf("the chain: %d stores x %d units x %d days of hours\n", stores, kUnits, days);
    const SteadyClock::time_point fillStarted = SteadyClock::now();
    if (!FillChain(session, stores, days, now))
        return 1;
    std::printf("filled in %.0f s\n", SecondsSince(fillStarted));

    // The plans are skipped when the reads fail. The later steps put `ok` on the right of &&, so
    // they run even after a failed one and the exit code still tells of it.
    bool ok = TimeHealthReads(session, now, 50) && ExplainHealthReads(session, now);

    std::string folder = (std::filesystem::temp_directory_path() / "valdex-chain-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `folder` holds the real name from here
    // on.
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    ok = TimeRequests(server.uri(), folder, 1000) && ok;
    // Built as FillChain built them, so the portal's accounts point at stores that exist.
    std::vector<std::string> storeNames;
    for (int index = 0; index < stores; ++index)
        storeNames.push_back(StoreName(index));
    ok = bench::TimePortal(server, folder, storeNames, 60) && ok;
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // localtime_r has split the time in kZone, which main put into TZ. tm_year counts from 1900
    // and tm_yday from 0: 1 February is day 31.
    const Today today{local.tm_year + 1900, local.tm_yday};
    ok = ForwardNight("connect_timeout 5 s (the default)", stores, server.uri(), folder, today) &&
         ok;
    // The same stores again with the next night's run, each willing to wait for its login: what
    // the server manages once every store gets in.
    ok = ForwardNight("connect_timeout 60 s", stores, server.uri() + "&connect_timeout=60", folder,
                      today) &&
         ok;
    // Read again with the current time, now that the forwarded nights are in the database.
    ok = TimeHealthReads(session, static_cast<UnixTime>(std::time(nullptr)), 50) && ok;
    // A scratch folder that cannot be removed does not change the exit code.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
