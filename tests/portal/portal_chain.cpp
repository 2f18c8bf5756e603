// A small chain for the portal's browser test and the README's pictures: six stores forward five
// weeks of hours, their runs and the same weeks a year before through the real forwarder to a
// PostgreSQL server of its own, head office's calendar closes Sundays and one holiday, one store
// has gone silent, one door's sensor is dead and one clock drifts; then valdex-central serves it.
//   portal_chain VALDEX_CENTRAL
// prints "ready PORT SOCKET_FOLDER" once the portal answers, and runs until its standard input
// closes or it is asked to end; accounts: anna (head office), nils (Aachen Mall), both with the
// password kPassword.
#include "archive/central_archive.h"
#include "archive/central_schema.h"
#include "central/portal_users.h"
#include "tests/app/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace valdex;
using namespace std::chrono;

constexpr const char* kPassword = "door-portal-2026";
constexpr int kDays = 35;        // days of hours before today
constexpr int kYearBefore = 364; // the same weekdays 52 weeks before
constexpr int kSilentDays = 3;   // the silent store's last forward, and its last hours before

struct ChainStore {
    const char* name;
    const char* region;
    const char* group;
    double size; // its visitors against the chain's average
};

constexpr ChainStore kStores[] = {
    {"Aachen Mall", "West", "Mall", 1.3},   {"Berlin Mitte", "East", "High street", 1.8},
    {"Celle", "North", "High street", 0.6}, {"Dresden Altmarkt", "East", "Mall", 1.1},
    {"Essen Süd", "West", "Mall", 0.9},     {"Freiburg", "South", "High street", 0.8},
};

// A day's visitors by the hour: quiet mornings, a lunch peak, a busy late afternoon.
constexpr double kShape[24] = {0,  0,  0,  0,  0,  0,  0,  0,  0, 14, 22, 30,
                               41, 38, 29, 27, 33, 40, 35, 20, 0, 0,  0,  0};
// Monday to Sunday; Saturdays are busiest, Sundays closed.
constexpr double kWeekday[7] = {0.8, 0.85, 0.9, 1.0, 1.2, 1.6, 0};

sys_days CurrentDate() {
    return floor<days>(system_clock::now());
}

valdex::Today LabelToday(sys_days day) {
    const year_month_day date(day);
    const sys_days newYear = sys_days(date.year() / January / 1);
    return {static_cast<int>(date.year()), static_cast<int>((day - newYear).count())};
}

int IsoWeekday(sys_days day) {
    return static_cast<int>(weekday(day).iso_encoding());
}

// The hours of one unit on one date; a dead sensor counts nothing.
std::vector<WrittenHour> DayHours(const ChainStore& store, char unit, sys_days day, double scale,
                                  bool dead) {
    const int yearDay = LabelToday(day).yearDay;
    const double weekday = kWeekday[IsoWeekday(day) - 1];
    std::vector<WrittenHour> hours;
    for (int hour = 0; hour < 24; ++hour) {
        const double wobble = 1 + 0.15 * std::sin(yearDay * 1.7 + hour + (unit - 'a') * 2.3);
        const double count =
            store.size * weekday * kShape[hour] * wobble * scale * (unit == 'a' ? 1.0 : 0.6);
        hours.push_back({yearDay, hour, dead ? 0 : static_cast<int>(std::lround(count)), {}});
    }
    return hours;
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "portal_chain: %s\n", what.c_str());
    return false;
}

// One nightly run: the date's hours of both units, collected at 02:00 the day after.
bool SaveRun(CountArchive& archive, const ChainStore& store, sys_days day, double scale,
             bool deadDoorB, int clockErrorOfA) {
    const auto collected = system_clock::to_time_t(day + days(1) + hours(2));
    std::int64_t run = 0;
    if (!archive.beginRun(collected, run).ok)
        return Fail("cannot begin a run");
    for (const char unit : {'a', 'b'}) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {UnitResult::Saved};
        collection.clockReadAt = collected;
        collection.clockErrorMinutes = unit == 'a' ? clockErrorOfA : 0;
        collection.today = LabelToday(day + days(1));
        collection.hours = DayHours(store, unit, day, scale, unit == 'b' && deadDoorB);
        const ArchiveResult saved = archive.saveUnit(run, collection);
        if (!saved.ok)
            return Fail(saved.reason);
    }
    return archive.endRun(run, collected + 60, "ab", "").ok;
}

bool BuildStore(const ChainStore& store, const std::string& folder, const std::string& uri) {
    CountArchive archive;
    if (!archive
             .open(folder + "/" + std::to_string(std::hash<std::string>{}(store.name)) + ".sqlite")
             .ok)
        return Fail("cannot open an archive");
    const std::string name = store.name;
    const sys_days today = CurrentDate();
    const int lastDay = name == "Essen Süd" ? kSilentDays + 1 : 1;
    // The year before first, so that the newest runs are this year's.
    for (int back = kDays; back >= lastDay; --back) {
        if (!SaveRun(archive, store, today - days(back + kYearBefore), 0.9, false, 0))
            return false;
    }
    for (int back = kDays; back >= lastDay; --back) {
        const bool deadDoor = name == "Freiburg" && back <= 5;
        const int clockError = name == "Celle" && back == lastDay ? 25 : 0;
        if (!SaveRun(archive, store, today - days(back), 1.0, deadDoor, clockError))
            return false;
    }
    CentralSettings central{uri, name, "UTC", StoreHours{9, 20}};
    for (int batch = 0; batch < 100; ++batch) {
        ForwardReport report;
        const ArchiveResult forwarded = ForwardUnsentHours(archive, central, report);
        if (!forwarded.ok)
            return Fail(forwarded.reason);
        if (report.waiting == 0 && report.runsWaiting == 0)
            return true;
    }
    return Fail("the forward does not end");
}

bool Sql(const test::PostgresServer& postgres, const std::string& sql) {
    std::string output;
    return postgres.query(sql, output) || Fail(output);
}

// Head office's side: the stores' regions and groups, Sundays closed, a holiday, the silent
// store's last forward three days ago, and the two accounts.
bool HeadOffice(const test::PostgresServer& postgres) {
    std::string places = "INSERT INTO valdex_store_places VALUES";
    for (const ChainStore& store : kStores)
        places += std::string(&store == kStores ? " " : ", ") + "('" + store.name + "', '" +
                  store.region + "', '" + store.group + "')";
    if (!Sql(postgres, places) ||
        !Sql(postgres, "INSERT INTO valdex_opening_hours SELECT store, 7, NULL, NULL"
                       " FROM valdex_stores") ||
        !Sql(postgres, "INSERT INTO valdex_closed_days VALUES('Berlin Mitte',"
                       " current_date - 10, 'Inventory')") ||
        !Sql(postgres, "UPDATE valdex_stores SET last_forward_at = now() - interval '" +
                           std::to_string(kSilentDays) + " days' WHERE store = 'Essen Süd'"))
        return false;
    CentralAddress address;
    if (!ReadCentralUri(postgres.uri(), address).ok)
        return Fail("bad URI");
    CentralSession session(address, {steady_clock::now() + seconds(60), seconds(60)});
    if (!session.open().ok)
        return Fail("cannot log in");
    for (const PortalUser& user : {PortalUser{"anna", PortalRole::HeadOffice, {}, {}},
                                   PortalUser{"nils", PortalRole::Store, {}, {"Aachen Mall"}}}) {
        const ArchiveResult added = AddPortalUser(session, user, kPassword);
        if (!added.ok)
            return Fail(added.reason);
    }
    return true;
}

volatile std::sig_atomic_t g_ending = 0;

void End(int) {
    g_ending = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Fail("usage: portal_chain VALDEX_CENTRAL"), 2;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    test::ScopedWorkDir folder;
    test::PostgresServer postgres;
    if (!postgres.ok())
        return Fail(postgres.error()), 1;
    for (const ChainStore& store : kStores) {
        if (!BuildStore(store, folder.path(), postgres.uri()))
            return 1;
    }
    if (!HeadOffice(postgres))
        return 1;
    const int port = test::FreeLocalPort();
    test::WriteTextFile(folder.path() + "/central.conf", "database = " + postgres.uri() +
                                                             "\nport = " + std::to_string(port) +
                                                             "\nrefresh_seconds = 2\n");
    test::ChildProcess central(argv[1], {"--config", folder.path() + "/central.conf", "serve"},
                               folder.path(), folder.path() + "/central.out",
                               folder.path() + "/central.err");
    if (!test::WaitUntil([port] { return test::HttpClient(port).connected(); }, 20000))
        return Fail("valdex-central does not answer"), 1;
    std::printf("ready %d %s\n", port, postgres.socketFolder().c_str());
    std::fflush(stdout);
    std::signal(SIGTERM, End);
    std::signal(SIGINT, End);
    char byte = 0;
    while (g_ending == 0 && ::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::kill(central.pid(), SIGTERM);
    int status = 0;
    central.waitForExit(5000, status);
    return 0;
}
