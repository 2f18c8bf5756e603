// An archive of the first schema, whose hours name only a local date and hour, brought up to the
// second in place: each hour at the instant it began in the machine's zone.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;

constexpr CalTime kHour = 3600;
constexpr CalTime kOct25 = 1792886400; // 2026-10-25 00:00 UTC
constexpr CalTime kMar29 = 1774742400; // 2026-03-29 00:00 UTC

// The first schema as the previous version of valdex4 made it, with hours of Berlin's two
// change days: the repeated hour (02:00 on 25 October) once, the skipped hour (02:00 on 29
// March) that the unit's clock, still in winter time, gave a label.
void MakeVersion1Archive() {
    PlainDb db("counts.sqlite");
    for (const char* statement :
         {"CREATE TABLE runs(id INTEGER PRIMARY KEY, started_at TEXT, ended_at TEXT,"
          " units_found TEXT, error_text TEXT)",
          "CREATE TABLE run_units(run_id INTEGER NOT NULL REFERENCES runs(id), unit TEXT NOT NULL,"
          " clock_read_at TEXT, clock_error_min INTEGER, outcome TEXT NOT NULL,"
          " power_outages INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(run_id, unit))",
          "CREATE TABLE dumps(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
          " unit TEXT NOT NULL, received_at TEXT, raw INTEGER NOT NULL, text BLOB)",
          "CREATE TABLE hours(unit TEXT NOT NULL, date TEXT NOT NULL, hour INTEGER NOT NULL,"
          " count INTEGER NOT NULL, zero_filled INTEGER NOT NULL, merged INTEGER NOT NULL,"
          " gap_filled INTEGER NOT NULL, run_id INTEGER REFERENCES runs(id),"
          " sent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(unit, date, hour)) WITHOUT ROWID",
          "CREATE INDEX hours_by_date ON hours(date, count)",
          "CREATE INDEX hours_unsent ON hours(unit, date, hour) WHERE sent = 0",
          "INSERT INTO runs(id, started_at) VALUES(1, '2026-03-29 04:05:00')",
          "INSERT INTO hours VALUES('a', '2026-03-29', 1, 3, 0, 0, 0, 1, 1)",
          "INSERT INTO hours VALUES('a', '2026-03-29', 2, 5, 0, 0, 0, 1, 1)",
          "INSERT INTO hours VALUES('a', '2026-03-29', 3, 7, 0, 0, 1, 1, 1)",
          "INSERT INTO hours VALUES('a', '2026-10-25', 2, 10, 0, 0, 0, 1, 1)",
          "INSERT INTO hours VALUES('b', '2026-10-25', 2, 20, 1, 0, 0, 1, 0)",
          "PRAGMA user_version = 1"})
        db.exec(statement);
}

struct MigratedRow {
    const char* unit;
    CalTime start;
    const char* date;
    int hour;
    int offset;
    int count;
    bool merged;
    bool gapFilled;
    bool sent;
};

TEST(ArchiveMigrationTest, Version1HoursMoveToTheInstantsTheyBeganInTheMachinesZone) {
    const test::TimeZoneScope zone("Europe/Berlin");
    ScopedWorkDir dir;
    MakeVersion1Archive();
    {
        CountArchive reader;
        const ArchiveResult refused = reader.openForReading("counts.sqlite");
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.reason.find("older"), std::string::npos) << refused.reason;
    }
    CountArchive archive;
    const ArchiveResult opened = archive.open("counts.sqlite");
    ASSERT_TRUE(opened.ok) << opened.reason;

    // The repeated hour is its first occurrence, in summer time. The skipped hour is read at
    // winter time's offset, which is the instant of 03:00 summer time: the two hours' counts
    // are added, marked merged, and go to the central archive again.
    const MigratedRow expected[] = {
        {"a", kMar29, "2026-03-29", 1, 60, 3, false, false, true},
        {"a", kMar29 + kHour, "2026-03-29", 3, 120, 12, true, true, false},
        {"a", kOct25, "2026-10-25", 2, 120, 10, false, false, true},
        {"b", kOct25, "2026-10-25", 2, 120, 20, false, false, false},
    };
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM hours").toInt(), 4);
    for (const MigratedRow& row : expected) {
        SCOPED_TRACE(std::string(row.unit) + " " + std::to_string(row.start));
        const QString found =
            db.scalar("SELECT date || ' ' || hour || ' ' || utc_offset || ' ' || count || ' ' ||"
                      " merged || ' ' || gap_filled || ' ' || sent FROM hours"
                      " WHERE unit = ? AND start = ?",
                      {row.unit, QVariant::fromValue<qint64>(row.start)})
                .toString();
        EXPECT_EQ(found.toStdString(),
                  std::string(row.date) + " " + std::to_string(row.hour) + " " +
                      std::to_string(row.offset) + " " + std::to_string(row.count) + " " +
                      (row.merged ? "1" : "0") + " " + (row.gapFilled ? "1" : "0") + " " +
                      (row.sent ? "1" : "0"));
    }
    EXPECT_EQ(db.scalar("SELECT SUM(count) FROM hours").toInt(), 3 + 5 + 7 + 10 + 20);

    // The next collection of the repeated hour's second occurrence is a row of its own.
    std::int64_t run = 0;
    ASSERT_TRUE(archive.beginRun(kOct25 + 2 * kHour, run).ok);
    UnitCollection collection;
    collection.unit = 'a';
    collection.outcome = "saved";
    collection.today = Today{2026, 297};
    collection.frameOffsetSeconds = 7200;
    collection.hours = {{297, 3, 11, {}}}; // 03:00 summer time on the unit's clock
    ASSERT_TRUE(archive.saveUnit(run, collection).ok);
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM hours WHERE date = '2026-10-25' AND hour = 2").toInt(), 3);
}

} // namespace
} // namespace valdex
