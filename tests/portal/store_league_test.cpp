// The Stores league read from a central database the stores filled by forwarding: its totals
// are the sums of the forwarded hours, its days are judged by the store's calendar, and each
// account reads only the stores it may see.
#include "archive/central_session.h"
#include "portal/store_league.h"
#include "tests/archive/central_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace valdex {
namespace {

using test::SaveInNewRun;

// The second number is the day of the year counted from 0: 350 is 2026-12-17 and 360 in 2025 is
// 2025-12-27. Each lies after the week stored under it.
constexpr Today kDecember2026{2026, 350};
constexpr Today kDecember2025{2025, 360};
constexpr int kMonday = 340; // 2026-12-07 (days count from 0); 52 weeks before: 2025-12-08
// Going back 52 weeks is 364 days, one less than the 365 days of 2025, so the same weekday has an
// index one higher.
constexpr int kMondayYearBefore = 341;
// Both dates are included, Monday to Sunday. The two empty strings, region and group, filter
// nothing.
constexpr LeagueChoice kWeek{"2026-12-07", "2026-12-13", "", ""};

// The hour "to" is not included: 9 to 18 gives nine hours, the last starting at 17:00.
std::vector<WrittenHour> OpenHours(int day, int from, int to, int count) {
    std::vector<WrittenHour> hours;
    for (int hour = from; hour < to; ++hour)
        hours.push_back({day, hour, count, {}});
    return hours;
}

class StoreLeagueTest : public test::CentralTest {
  protected:
    // north: units a and b counted 09-18 every day of the week; b only to 12:00 on Saturday;
    // a's 10:00 zero-filled on Tuesday. The year before, only a. south: one unit, one day.
    void SetUp() override {
        // The base set-up has to come first, since the steps below write into the archive
        // inherited from it.
        test::CentralTest::SetUp();
        for (int day = kMonday; day < kMonday + 7; ++day) {
            std::vector<WrittenHour> a = OpenHours(day, 9, 18, 2);
            // The list starts at 9:00, so index 1 is the 10:00 hour. Its count of 0 lowers the
            // total by 2, but the hour is present and so not missing.
            if (day == kMonday + 1)
                a[1] = {day, 10, 0, {true, false, false}};
            SaveInNewRun(archive, 'a', a, kDecember2026);
            // Day kMonday + 5 is Saturday: b has three hours there, leaving six of the open hours
            // without its count.
            SaveInNewRun(archive, 'b', OpenHours(day, 9, day == kMonday + 5 ? 12 : 18, 3),
                         kDecember2026);
            SaveInNewRun(archive, 'a', OpenHours(kMondayYearBefore + day - kMonday, 9, 18, 1),
                         kDecember2025);
        }
        ForwardReport report;
        ASSERT_TRUE(forward(report).ok);
        // The second store has an archive of its own, and its unit is also called a, so only the
        // store name keeps the two apart. The quotes in that name test its way through SQL and
        // back.
        CountArchive south;
        ASSERT_TRUE(south.open("south.sqlite").ok);
        SaveInNewRun(south, 'a', OpenHours(kMonday, 9, 18, 7), kDecember2026);
        ASSERT_TRUE(forward(south, "O'Brien \"South\"", "UTC", report).ok);
        // north opens 09-18, not on Sundays, and was shut for a refit on Thursday.
        central("UPDATE valdex_stores SET default_opens = 9, default_closes = 18");
        // The UPDATE above has no WHERE, so 09-18 holds for the south store as well; it changes
        // only rows already present and therefore follows both forwards. The two rows here concern
        // north alone: weekday 7 with NULL hours is a closed Sunday.
        central("INSERT INTO valdex_opening_hours VALUES('north', 7, NULL, NULL)");
        central("INSERT INTO valdex_closed_days VALUES('north', '2026-12-10', 'Refit')");
        central("INSERT INTO valdex_store_places VALUES('north', 'North', 'Mall'),"
                " ('O''Brien \"South\"', 'South', 'High street')");
    }

    // Each call opens a new session with a deadline one minute ahead. The checks are EXPECT
    // because an ASSERT cannot be used in a function that returns a value; after a failure the
    // rows may be empty.
    std::vector<LeagueRow> league(const PortalUser& user, const LeagueChoice& choice = kWeek) {
        CentralAddress address;
        EXPECT_TRUE(ReadCentralUri(server.uri(), address).ok);
        CentralSession session(address, {std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                         std::chrono::minutes(1)});
        EXPECT_TRUE(session.open().ok);
        std::vector<LeagueRow> rows;
        const ArchiveResult read = ReadStoreLeague(session, user, choice, rows);
        EXPECT_TRUE(read.ok) << read.reason;
        return rows;
    }

    static PortalUser HeadOffice() { return {"anna", PortalRole::HeadOffice, {}, {}}; }

    // If the store is not found, the test is marked failed and an empty row is returned, so the
    // figures checked afterwards will fail too.
    LeagueRow north(const LeagueChoice& choice = kWeek) {
        for (const LeagueRow& row : league(HeadOffice(), choice)) {
            if (row.store == "north")
                return row;
        }
        ADD_FAILURE() << "no north";
        return {};
    }
};

TEST_F(StoreLeagueTest, TotalsAreTheSumsOfTheForwardedHours) {
    // The local variable hides the method of the same name, hence "this->".
    const LeagueRow north = this->north();
    // The sum takes no notice of the calendar, so counts on the closed Thursday and Sunday belong
    // to the total. As stored above, a has 7 x 9 x 2 - 2 = 124 and b has 6 x 27 + 9 = 171,
    // together 295.
    EXPECT_EQ(std::to_string(north.total),
              central("SELECT SUM(count) FROM valdex_hours WHERE store = 'north'"
                      " AND date BETWEEN '2026-12-07' AND '2026-12-13'"));
    EXPECT_EQ(std::to_string(north.previousTotal),
              central("SELECT SUM(count) FROM valdex_hours WHERE store = 'north'"
                      " AND date BETWEEN '2025-12-08' AND '2025-12-14'"));
    const std::vector<LeagueRow> rows = league(HeadOffice());
    ASSERT_EQ(rows.size(), 2U);
    // The south row is picked by name because this test does not depend on the order of the rows.
    // Its total of 63 is nine hours of 7.
    const LeagueRow& south = rows[0].store == "north" ? rows[1] : rows[0];
    EXPECT_EQ(south.store, "O'Brien \"South\"");
    EXPECT_EQ(south.total, 63);
    EXPECT_EQ(south.region, "South");
}

// Thursday's refit and Sunday without hours are closed; Saturday misses b's afternoon; Tuesday
// has a filled hour. Every day of the year before misses unit b.
TEST_F(StoreLeagueTest, DaysAreJudgedByTheStoresCalendar) {
    const LeagueRow north = this->north();
    EXPECT_EQ(north.openDays, 5);
    EXPECT_EQ(north.closedDays, 2);
    // Five open days of nine hours each; a second unit does not double them.
    EXPECT_EQ(north.openHours, 45);
    EXPECT_EQ(north.incompleteDays, 1);
    EXPECT_EQ(north.missingHours, 6);
    EXPECT_EQ(north.filledDays, 1);
    // The refit closes only its own date, so the Thursday a year before is open and just the
    // Sunday drops out of the seven days.
    EXPECT_EQ(north.previousIncompleteDays, 6);
}

// Nothing is stored for these two days, yet they still count as open: 2 x 9 = 18 missing hours,
// counted once per hour and not per unit. Without this, a silent store would look complete.
TEST_F(StoreLeagueTest, ADayWithoutAnyHoursIsMissingAllItsOpenHours) {
    const LeagueRow north = this->north({"2026-12-14", "2026-12-15", "", ""});
    EXPECT_EQ(north.total, 0);
    EXPECT_EQ(north.openDays, 2);
    EXPECT_EQ(north.incompleteDays, 2);
    EXPECT_EQ(north.missingHours, 18);
}

struct ScopeCase {
    // This becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    PortalUser user;
    LeagueChoice choice;
    std::vector<std::string> stores;
};

// The fixture already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class LeagueScopeTest : public StoreLeagueTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(LeagueScopeTest, AnAccountReadsOnlyTheStoresItMaySee) {
    std::vector<std::string> stores;
    for (const LeagueRow& row : league(GetParam().user, GetParam().choice))
        stores.push_back(row.store);
    // Sorting takes the league's own order out of the comparison. Capitals sort before small
    // letters, so "O'Brien" is expected ahead of "north".
    std::sort(stores.begin(), stores.end());
    EXPECT_EQ(stores, GetParam().stores);
}

const PortalUser kNorthOnly{"nils", PortalRole::Store, {}, {"north"}};
const PortalUser kSouthOnly{"sara", PortalRole::Store, {}, {"O'Brien \"South\""}};
// The quote and the SQL words must be compared as part of a name, which no store has, so the
// result is empty instead of every store.
const PortalUser kNoSuchStore{"otto", PortalRole::Store, {}, {"north' OR true --"}};
const PortalUser kHeadOffice{"anna", PortalRole::HeadOffice, {}, {}};

// Filters narrow what the account may see and never widen it: "High street" is the south store's
// group, so the north account gets nothing. A region that reads like SQL is likewise just a region
// nobody has.
INSTANTIATE_TEST_SUITE_P(
    Scopes, LeagueScopeTest,
    ::testing::Values(ScopeCase{"HeadOffice", kHeadOffice, kWeek, {"O'Brien \"South\"", "north"}},
                      ScopeCase{"StoreAccount", kNorthOnly, kWeek, {"north"}},
                      ScopeCase{"QuotedStoreName", kSouthOnly, kWeek, {"O'Brien \"South\""}},
                      ScopeCase{"StoreNameLikeSql", kNoSuchStore, kWeek, {}},
                      ScopeCase{"Region",
                                kHeadOffice,
                                {"2026-12-07", "2026-12-13", "South", ""},
                                {"O'Brien \"South\""}},
                      ScopeCase{"GroupOutsideTheAccount",
                                kNorthOnly,
                                {"2026-12-07", "2026-12-13", "", "High street"},
                                {}},
                      ScopeCase{"RegionLikeSql",
                                kHeadOffice,
                                {"2026-12-07", "2026-12-13", "x' OR '1'='1", ""},
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreLeagueTest, TheFiltersOfferOnlyTheAccountsRegionsAndGroups) {
    CentralAddress address;
    ASSERT_TRUE(ReadCentralUri(server.uri(), address).ok);
    CentralSession session(address, {std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                     std::chrono::minutes(1)});
    ASSERT_TRUE(session.open().ok);
    std::vector<std::string> regions;
    std::vector<std::string> groups;
    ASSERT_TRUE(ReadStorePlaces(session, kNorthOnly, regions, groups).ok);
    EXPECT_EQ(regions, std::vector<std::string>{"North"});
    EXPECT_EQ(groups, std::vector<std::string>{"Mall"});
    // The same vectors are used again, so the read must replace what they held; adding to it would
    // leave "North" in the list twice.
    ASSERT_TRUE(ReadStorePlaces(session, kHeadOffice, regions, groups).ok);
    EXPECT_EQ(regions, (std::vector<std::string>{"North", "South"}));
}

} // namespace
} // namespace valdex
