// The store calendar's commands: reading --hours values, applying a change whole or not at all
// (refusing bad dates, weekdays, hours and unknown stores with the reason), and showing a store's
// calendar, on a real PostgreSQL server of the test's own.
#include "archive/central_schema.h"
#include "central/store_calendar.h"
#include "tests/central/central_database_test.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex {
namespace {

using Kind = WeekdayHoursKind;

// Each row is read on its own, and a refused row is matched by a fragment of the reason, so the
// rest of the wording may change freely. A row with ok true has a null reasonWords, which is why
// the fragment is looked up only in the else branch.
TEST(WeekdayHoursTest, ReadsTheHoursOfAWeekdayOrWhyNot) {
    struct Case {
        const char* text;
        bool ok;
        WeekdayHours hours;      // when ok
        const char* reasonWords; // when not
    };
    // The rows mark the edges of the syntax: weekday names are lower case and three letters long,
    // or a digit 1 to 7, and an hour has one or two digits, so "9" and "00" pass while "008" does
    // not. Closing at 24 is allowed, 25 is not, and equal hours are refused as an empty span.
    const Case cases[] = {
        {"mon=08-20", true, {1, Kind::Hours, 8, 20}, nullptr},
        {"sun=9-24", true, {7, Kind::Hours, 9, 24}, nullptr},
        {"3=00-12", true, {3, Kind::Hours, 0, 12}, nullptr},
        {"sat=closed", true, {6, Kind::Closed, 0, 0}, nullptr},
        {"fri=default", true, {5, Kind::Default, 0, 0}, nullptr},
        {"Mon=08-20", false, {}, "the weekday mon tue wed thu fri sat sun or 1-7"},
        {"8=08-20", false, {}, "the weekday mon tue wed thu fri sat sun or 1-7"},
        {"monday=08-20", false, {}, "the weekday mon tue wed thu fri sat sun or 1-7"},
        {"08-20", false, {}, "give WEEKDAY=HH-HH"},
        {"mon=8", false, {}, "give the hours as HH-HH"},
        {"mon=08-", false, {}, "give the hours as HH-HH"},
        {"mon=008-20", false, {}, "give the hours as HH-HH"},
        {"mon=-1-20", false, {}, "give the hours as HH-HH"},
        {"mon=20-08", false, {}, "mon: the hours 20-8 are not whole hours 0 <= opens < closes"},
        {"mon=08-25", false, {}, "mon: the hours 8-25 are not whole hours"},
        {"mon=08-08", false, {}, "mon: the hours 8-8 are not whole hours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WeekdayHours hours;
        const ArchiveResult read = ReadWeekdayHours(c.text, hours);
        // Stops the whole test on a wrong verdict, since the fields or the reason compared below
        // would mean nothing then; the trace names the text that failed.
        ASSERT_EQ(read.ok, c.ok) << read.reason;
        if (c.ok) {
            EXPECT_EQ(hours.weekday, c.hours.weekday);
            EXPECT_EQ(hours.kind, c.hours.kind);
            EXPECT_EQ(hours.opens, c.hours.opens);
            EXPECT_EQ(hours.closes, c.hours.closes);
        } else {
            EXPECT_NE(read.reason.find(c.reasonWords), std::string::npos) << read.reason;
        }
    }
}

// A central database of the current schema with one store, "Shop 12" in Berlin, open 9 to 20.
class CalendarTest : public test::CentralDatabaseTest {
  protected:
    void SetUp() override {
        test::CentralDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the insert would run against a database that was not set up.
        if (HasFatalFailure())
            return;
        central("INSERT INTO valdex_stores(store, time_zone, default_opens, default_closes)"
                " VALUES('Shop 12', 'Europe/Berlin', 9, 20)");
    }

    // The calendar's rows: each weekday's own hours, then the closed days.
    std::string calendar() const {
        // In SQL, joining with NULL gives NULL, so a weekday row without hours falls through
        // COALESCE to "closed". A weekday on the store's default hours has no row and does not
        // appear, and an empty calendar reads "|".
        return central("SELECT weekday || ' ' || COALESCE(opens || '-' || closes, 'closed')"
                       " FROM valdex_opening_hours ORDER BY weekday") +
               "|" + central("SELECT date || ' ' || reason FROM valdex_closed_days ORDER BY date");
    }
};

TEST_F(CalendarTest, AChangeSetsHoursAndClosedDaysAndUndoesThem) {
    // The braces hold, in order, the store, the days to close with their reasons, the dates to
    // open again and the weekday hours.
    CalendarChange change{"Shop 12",
                          {{"2026-12-24", "Christmas Eve"}, {"2026-12-25", "Christmas"}},
                          {},
                          {{2, Kind::Hours, 10, 18}, {7, Kind::Closed, 0, 0}}};
    ArchiveResult applied = ApplyCalendarChange(*session, change);
    ASSERT_TRUE(applied.ok) << applied.reason;
    EXPECT_EQ(calendar(), "2 10-18\n7 closed|2026-12-24 Christmas Eve\n2026-12-25 Christmas");

    // A closed day again takes the new reason; a weekday set again its new hours.
    change = {"Shop 12",
              {{"2026-12-24", "Inventory"}},
              {"2026-12-25", "2027-01-01"},
              {{2, Kind::Default, 0, 0}, {7, Kind::Hours, 12, 16}, {1, Kind::Closed, 0, 0}}};
    // Goes over the first change: 2026-12-25 is opened again, Tuesday's own row disappears with
    // Default, Sunday turns from closed to 12-16 and Monday gains a row. Opening 2027-01-01, which
    // was never closed, is accepted and does nothing.
    applied = ApplyCalendarChange(*session, change);
    ASSERT_TRUE(applied.ok) << applied.reason;
    EXPECT_EQ(calendar(), "1 closed\n7 12-16|2026-12-24 Inventory");
}

// A change refused, before or at the database, leaves the calendar as it was.
TEST_F(CalendarTest, ABadChangeIsRefusedWithTheReasonAndChangesNothing) {
    // Starts from a calendar with one row, so that a refusal which wiped the calendar would show
    // as clearly as one which added to it.
    ASSERT_TRUE(
        ApplyCalendarChange(*session, {"Shop 12", {{"2026-12-24", "Christmas Eve"}}, {}, {}}).ok);
    const std::string before = calendar();
    struct Case {
        const char* name;
        CalendarChange change;
        const char* reasonWords;
    };
    // Several rows pair the bad part with a good one: HoursBackwards also closes a valid day,
    // which must not be stored when Wednesday's 18-9 is refused. 2026-02-29 has the right shape
    // but is no day, as 2026 is not a leap year.
    const Case cases[] = {
        {"UnknownStore",
         {"Shop 99", {{"2026-12-31", "New Year's Eve"}}, {}, {}},
         "no store named \"Shop 99\"; stores appear once they forward"},
        {"NoSuchDay",
         {"Shop 12", {{"2026-02-29", "Leap day"}}, {}, {}},
         "the date \"2026-02-29\" is not a date YYYY-MM-DD"},
        {"NotADate",
         {"Shop 12", {}, {"24.12.2026"}, {}},
         "the date \"24.12.2026\" is not a date YYYY-MM-DD"},
        {"NoReason",
         {"Shop 12", {{"2026-12-31", ""}}, {}, {}},
         "the closed day 2026-12-31 needs a reason of one line"},
        {"ReasonOfTwoLines",
         {"Shop 12", {{"2026-12-31", "Closed\nfor good"}}, {}, {}},
         "needs a reason of one line without control characters"},
        {"ClosedAndOpened",
         {"Shop 12", {{"2026-12-31", "Party"}}, {"2026-12-31"}, {}},
         "the date 2026-12-31 is both closed and opened"},
        {"WeekdayOutOfRange",
         {"Shop 12", {}, {}, {{0, Kind::Closed, 0, 0}}},
         "weekday 0 is not one of 1 (Monday) to 7 (Sunday)"},
        {"HoursBackwards",
         {"Shop 12", {{"2026-12-31", "Party"}}, {}, {{3, Kind::Hours, 18, 9}}},
         "wed: the hours 18-9 are not whole hours 0 <= opens < closes <= 24"},
        {"WeekdayTwice",
         {"Shop 12", {}, {}, {{6, Kind::Closed, 0, 0}, {6, Kind::Default, 0, 0}}},
         "sat is given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveResult refused = ApplyCalendarChange(*session, c.change);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.reason.find(c.reasonWords), std::string::npos) << refused.reason;
        // Compared after each case, as the cases share one database and a change that slipped
        // through would otherwise blur the ones after it.
        EXPECT_EQ(calendar(), before);
    }
}

// The database refuses the last step: the steps before it are rolled back with it.
TEST_F(CalendarTest, AChangeTheDatabaseRefusesHalfwayIsUndoneWhole) {
    // The role may insert and update but not delete. Closing a day therefore succeeds, while
    // putting a weekday back to its default, which removes its row, is denied even though Monday
    // has none: PostgreSQL checks the right before it looks for rows.
    central("CREATE ROLE clerk LOGIN;"
            "GRANT SELECT ON valdex_stores, valdex_opening_hours, valdex_closed_days TO clerk;"
            "GRANT INSERT, UPDATE ON valdex_closed_days, valdex_opening_hours TO clerk");
    const std::unique_ptr<CentralSession> clerk = openSession("clerk");
    ASSERT_TRUE(clerk);
    const ArchiveResult refused = ApplyCalendarChange(
        *clerk, {"Shop 12", {{"2026-12-24", "Christmas Eve"}}, {}, {{1, Kind::Default, 0, 0}}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("permission denied for table valdex_opening_hours"),
              std::string::npos)
        << refused.reason;
    // Read through central() and not the clerk's session, so the closed day would show here if it
    // had been committed before the denied step.
    EXPECT_EQ(calendar(), "|");
}

TEST_F(CalendarTest, ShowGivesZoneHoursWeekdaysAndRecentClosedDays) {
    // Dates around today in the store's zone.
    const auto day = [this](int offset) {
        // The server works out the date in the store's zone, because around midnight Berlin can be
        // on another day than UTC or the test's machine. Adding an integer to a date moves it by
        // that many days.
        return central("SELECT (now() AT TIME ZONE 'Europe/Berlin')::date + " +
                       std::to_string(offset));
    };
    // A second store with a closed day of its own, which must not turn up in the listing of Shop
    // 12.
    central("INSERT INTO valdex_stores(store, time_zone) VALUES('Shop 13', 'UTC')");
    const CalendarChange change{
        "Shop 12",
        {{day(-31), "Too long ago"}, {day(-30), "Flood"}, {day(0), "Refit"}, {day(400), "Move"}},
        {},
        {{2, Kind::Hours, 8, 12}, {7, Kind::Closed, 0, 0}}};
    ASSERT_TRUE(ApplyCalendarChange(*session, change).ok);
    ASSERT_TRUE(ApplyCalendarChange(*session, {"Shop 13", {{day(1), "Elsewhere"}}, {}, {}}).ok);

    std::vector<std::string> lines;
    const ArchiveResult shown = ShowCalendar(*session, "Shop 12", lines);
    ASSERT_TRUE(shown.ok) << shown.reason;
    // Compares the whole list, so order and extra lines count as well. Hours are padded to two
    // digits here, and weekdays without a row of their own show the store's 9 to 20 marked as
    // default.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Shop 12 (Europe/Berlin), default hours 09-20", "mon 09-20 (default)",
                  "tue 08-12", "wed 09-20 (default)", "thu 09-20 (default)", "fri 09-20 (default)",
                  "sat 09-20 (default)", "sun closed", "closed " + day(-30) + ": Flood",
                  "closed " + day(0) + ": Refit", "closed " + day(400) + ": Move"}));

    const ArchiveResult unknown = ShowCalendar(*session, "Shop 99", lines);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.reason.find("no store named \"Shop 99\"; stores appear once they forward"),
              std::string::npos)
        << unknown.reason;
}

} // namespace
} // namespace valdex
