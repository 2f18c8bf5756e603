// Hours as instants at the central archive, on a real PostgreSQL server of the test's own: a
// version-1 schema migrated in place and its rows placed in their store's zone at the store's
// next forwarding, days of 25 and 23 hours, one local hour lined up across zones, and a zone
// PostgreSQL does not know refused.
#include "central_fixture.h"

#include <string>

namespace valdex {
namespace {

using test::HoursFrom;
using test::TimeZoneScope;
using ZonesTest = test::CentralTest;

constexpr Today kLate2026{2026, 310}; // 7 November 2026: labels of 2026 up to day 310
constexpr HourMarks kZeroFilled{true, false, false};

// The schema as version 1 of the program created it, owned by the stores' role.
constexpr const char* kVersion1Schema =
    "SET ROLE valdex;"
    "CREATE TABLE valdex_schema(version INTEGER PRIMARY KEY,"
    " applied_at TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE valdex_hours(store TEXT NOT NULL, unit CHAR(1) NOT NULL, date DATE NOT NULL,"
    " hour SMALLINT NOT NULL, count INTEGER NOT NULL, zero_filled BOOLEAN NOT NULL,"
    " merged BOOLEAN NOT NULL, gap_filled BOOLEAN NOT NULL,"
    " forwarded_at TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY(store, unit, date, hour));"
    "CREATE INDEX valdex_hours_by_day ON valdex_hours(date, store);"
    "INSERT INTO valdex_schema(version) VALUES(1)";

// Store, unit, the instant in UTC, offset, zone, local date and hour, count and marks.
constexpr const char* kPlacedRows =
    "SELECT store, unit, to_char(start AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI'), utc_offset,"
    " time_zone, date, hour, count, zero_filled, merged, gap_filled FROM valdex_hours"
    " WHERE start IS NOT NULL ORDER BY store, unit, start";

std::int64_t Save(CountArchive& archive, char unit, std::vector<WrittenHour> hours) {
    return test::SaveInNewRun(archive, unit, std::move(hours), kLate2026);
}

TEST_F(ZonesTest, AVersion1SchemaIsMigratedAndEachStorePlacesItsOwnRowsInItsZone) {
    TimeZoneScope berlin("Europe/Berlin");
    central(kVersion1Schema);
    // Berlin repeats 02:00 on 25 October 2026 and skips it on 29 March 2026.
    central("INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged,"
            " gap_filled) VALUES"
            " ('north', 'a', '2026-10-25', 1, 10, false, false, false),"
            " ('north', 'a', '2026-10-25', 2, 11, false, false, false),"
            " ('north', 'a', '2026-10-25', 3, 12, false, false, false),"
            " ('north', 'a', '2026-03-29', 1, 20, false, false, false),"
            " ('north', 'a', '2026-03-29', 2, 21, true, false, false),"
            " ('north', 'a', '2026-03-29', 3, 22, false, false, false),"
            " ('north', 'b', '2026-03-29', 2, 30, false, false, false),"
            " ('south', 'a', '2026-10-25', 2, 40, false, false, false),"
            " ('south', 'a', '2026-03-29', 2, 41, false, false, false)");
    // Unit b's hour again, as the local archive placed it (03:00 local, 01:00 UTC), recounted;
    // and a new hour of unit c.
    Save(archive, 'b', {{87, 1, 31, {}}});
    Save(archive, 'c', {{305, 8, 7, {}}});

    ForwardReport report;
    const ArchiveResult forwarded = forward(report, "north", "Europe/Berlin");
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(central("SELECT version FROM valdex_schema ORDER BY version"), "1\n2\n3\n4\n5");
    // The repeated 02:00 is its first occurrence, in summer time. The skipped 02:00 is read with
    // winter's offset, so it began when 03:00 summer time did: the two rows become one.
    EXPECT_EQ(central(kPlacedRows),
              "north|a|2026-03-29 00:00|60|Europe/Berlin|2026-03-29|1|20|f|f|f\n"
              "north|a|2026-03-29 01:00|120|Europe/Berlin|2026-03-29|3|43|t|t|f\n"
              "north|a|2026-10-24 23:00|120|Europe/Berlin|2026-10-25|1|10|f|f|f\n"
              "north|a|2026-10-25 00:00|120|Europe/Berlin|2026-10-25|2|11|f|f|f\n"
              "north|a|2026-10-25 02:00|60|Europe/Berlin|2026-10-25|3|12|f|f|f\n"
              "north|b|2026-03-29 01:00|120|Europe/Berlin|2026-03-29|3|31|f|f|f\n"
              "north|c|2026-11-02 08:00|60|Europe/Berlin|2026-11-02|9|7|f|f|f");
    // The other store's zone is its own business: its rows wait for its next forwarding.
    EXPECT_EQ(central("SELECT store, date, hour, count, utc_offset IS NULL AND time_zone IS NULL"
                      " FROM valdex_hours WHERE start IS NULL ORDER BY store, date"),
              "south|2026-03-29|2|41|t\nsouth|2026-10-25|2|40|t");
}

// The unit's clock counts every hour that passes; the local archive keys them by the instant
// they began, and so does the central one.
TEST_F(ZonesTest, ADaylightSavingDayForwardsOneRowPerHourItHad) {
    struct Case {
        const char* name;
        const char* date;
        int firstYearDay; // the first hour's label in a unit frame of UTC: local midnight
        int firstHour;
        int hours;
        const char* hoursAndOffsets; // local hour/UTC offset, by start
    };
    const Case cases[] = {
        {"Autumn", "2026-10-25", 296, 22, 25,
         "0/120,1/120,2/120,2/60,3/60,4/60,5/60,6/60,7/60,8/60,9/60,10/60,11/60,12/60,13/60,"
         "14/60,15/60,16/60,17/60,18/60,19/60,20/60,21/60,22/60,23/60"},
        {"Spring", "2026-03-29", 86, 23, 23,
         "0/60,1/60,3/120,4/120,5/120,6/120,7/120,8/120,9/120,10/120,11/120,12/120,13/120,"
         "14/120,15/120,16/120,17/120,18/120,19/120,20/120,21/120,22/120,23/120"},
    };
    TimeZoneScope berlin("Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save(archive, 'a', HoursFrom(c.firstYearDay, c.firstHour, c.hours));

        ForwardReport report;
        const ArchiveResult forwarded = forward(report, "north", "Europe/Berlin");
        ASSERT_TRUE(forwarded.ok) << forwarded.reason;

        EXPECT_EQ(report.sent, c.hours);
        EXPECT_EQ(central(std::string("SELECT COUNT(*), COUNT(DISTINCT start),"
                                      " string_agg(hour || '/' || utc_offset, ',' ORDER BY start)"
                                      " FROM valdex_hours WHERE date = '") +
                          c.date + "'"),
                  std::to_string(c.hours) + "|" + std::to_string(c.hours) + "|" +
                      c.hoursAndOffsets);
    }
}

// A head office compares 09:00 on Mondays of stores in Berlin and New York: one local hour, by
// the local columns or by the instant read in each row's zone. Berlin's clocks went back on 25
// October, New York's not before 1 November, so the hours lie 6 and then 5 hours apart.
TEST_F(ZonesTest, TheSameLocalHourLinesUpAcrossZones) {
    CountArchive newYork;
    ASSERT_TRUE(newYork.open("newyork.sqlite").ok);
    ForwardReport report;
    {
        TimeZoneScope zone("Europe/Berlin");
        Save(archive, 'a', HoursFrom(291, 6, 9)); // 19 October, 06:00 to 14:00 UTC
        Save(archive, 'a', HoursFrom(298, 6, 9)); // 26 October
        const ArchiveResult forwarded = forward(archive, "berlin", "Europe/Berlin", report);
        ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    }
    {
        TimeZoneScope zone("America/New_York");
        Save(newYork, 'a', HoursFrom(291, 6, 9));
        Save(newYork, 'a', HoursFrom(298, 6, 9));
        const ArchiveResult forwarded = forward(newYork, "newyork", "America/New_York", report);
        ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    }

    const char* queries[] = {
        "SELECT store, date, to_char(start AT TIME ZONE 'UTC', 'HH24:MI') FROM valdex_hours"
        " WHERE date BETWEEN '2026-10-01' AND '2026-10-31' AND EXTRACT(ISODOW FROM date) = 1"
        " AND hour = 9 ORDER BY date, store",
        "SELECT store, (start AT TIME ZONE time_zone)::date,"
        " to_char(start AT TIME ZONE 'UTC', 'HH24:MI') FROM valdex_hours"
        " WHERE EXTRACT(ISODOW FROM start AT TIME ZONE time_zone) = 1"
        " AND EXTRACT(HOUR FROM start AT TIME ZONE time_zone) = 9 ORDER BY 2, store",
    };
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        EXPECT_EQ(central(query), "berlin|2026-10-19|07:00\n"
                                  "newyork|2026-10-19|13:00\n"
                                  "berlin|2026-10-26|08:00\n"
                                  "newyork|2026-10-26|13:00");
    }
}

// An older program forwarded a unit's first collection with its power-out mark as the count 255.
// The store's archive, brought up to date, sends that hour again as an outage hour counting 0,
// and it replaces the row; the schema gains the outage flag in place.
TEST_F(ZonesTest, AForwardedPowerOutMarkIsReplacedByItsOutageHour) {
    central(kVersion1Schema);
    central("INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged,"
            " gap_filled) VALUES ('north', 'b', '2026-11-07', 7, 255, false, false, false)");
    Save(archive, 'b', {{310, 7, 0, {.outage = true}}});

    ForwardReport report;
    const ArchiveResult forwarded = forward(report, "north", "UTC");
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(central("SELECT version FROM valdex_schema ORDER BY version"), "1\n2\n3\n4\n5");
    EXPECT_EQ(central("SELECT store, unit, date, hour, count, outage FROM valdex_hours"),
              "north|b|2026-11-07|7|0|t");
}

// The zone goes into every row and places the rows of version 1: a name PostgreSQL does not
// know, or an abbreviation it would read as a fixed offset, stops the forwarding before any row
// changes, and the hours wait.
TEST_F(ZonesTest, AZoneThatPostgresqlDoesNotKnowFailsWithItsReason) {
    central(kVersion1Schema);
    central("INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged,"
            " gap_filled) VALUES ('north', 'a', '2026-01-11', 5, 11, false, false, false)");
    Save(archive, 'a', {{10, 6, 12, kZeroFilled}});

    for (const char* zone : {"Mars/Olympus_Mons", "", "CEST"}) {
        SCOPED_TRACE(zone);
        ForwardReport report;
        const ArchiveResult refused = forward(report, "north", zone);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.reason, "central archive valdex@" + server.socketFolder() +
                                      "/valdex: the time zone \"" + zone +
                                      "\" is not a name PostgreSQL knows: give this store's IANA "
                                      "time zone, e.g. Europe/Berlin");
        EXPECT_EQ(report.sent, 0);
        EXPECT_EQ(report.waiting, 1);
        EXPECT_EQ(central("SELECT COUNT(*), COUNT(start) FROM valdex_hours"), "1|0");
    }

    ForwardReport report;
    const ArchiveResult forwarded = forward(report, "north", "UTC");
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(central(kPlacedRows), "north|a|2026-01-11 05:00|0|UTC|2026-01-11|5|11|f|f|f\n"
                                    "north|a|2026-01-11 06:00|0|UTC|2026-01-11|6|12|t|f|f");
}

} // namespace
} // namespace valdex
