// Archives of older schemas brought up to date in place: the first schema's hours, which name
// only a local date and hour, each at the instant it began in the machine's zone; the second
// schema's power-out marks archived as counts, mended into outage hours where that can be told;
// the third schema's outcome sentences, read into codes; the fourth schema's runs, unsent.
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
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), CountArchive::kSchemaVersion);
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
    collection.outcome = {UnitResult::Saved};
    collection.today = Today{2026, 297};
    collection.frameOffsetSeconds = 7200;
    collection.hours = {{297, 3, 11, {}}}; // 03:00 summer time on the unit's clock
    ASSERT_TRUE(archive.saveUnit(run, collection).ok);
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM hours WHERE date = '2026-10-25' AND hour = 2").toInt(), 3);
}

// The second schema as the previous version of valdex4 made it.
void MakeVersion2Archive() {
    PlainDb db("counts.sqlite");
    for (const char* statement :
         {"CREATE TABLE runs(id INTEGER PRIMARY KEY, started_at TEXT, ended_at TEXT,"
          " units_found TEXT, error_text TEXT)",
          "CREATE TABLE run_units(run_id INTEGER NOT NULL REFERENCES runs(id), unit TEXT NOT NULL,"
          " clock_read_at TEXT, clock_error_min INTEGER, outcome TEXT NOT NULL,"
          " power_outages INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(run_id, unit))",
          "CREATE TABLE dumps(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
          " unit TEXT NOT NULL, received_at TEXT, raw INTEGER NOT NULL, text BLOB)",
          "CREATE TABLE hours(unit TEXT NOT NULL, start INTEGER NOT NULL, date TEXT NOT NULL,"
          " hour INTEGER NOT NULL, utc_offset INTEGER NOT NULL, count INTEGER NOT NULL,"
          " zero_filled INTEGER NOT NULL, merged INTEGER NOT NULL, gap_filled INTEGER NOT NULL,"
          " run_id INTEGER REFERENCES runs(id), sent INTEGER NOT NULL DEFAULT 0,"
          " PRIMARY KEY(unit, start)) WITHOUT ROWID",
          "CREATE INDEX hours_by_date ON hours(date, count)",
          "CREATE INDEX hours_unsent ON hours(unit, start) WHERE sent = 0",
          "PRAGMA user_version = 2"})
        db.exec(statement);
}

// One unit's run in a version-2 archive: its outcome, the dump it sent and one archived hour,
// sent to the central archive already; and what version 3 makes of the hour.
struct Version2Hour {
    const char* name;
    const char* outcome;
    int powerOutages;
    const char* dump; // nullptr: no dump (an import)
    int count;
    const char* flags;  // zero_filled, merged, gap_filled
    const char* mended; // count, outage, sent after the update
};

void PrintTo(const Version2Hour& row, std::ostream* out) {
    *out << row.name;
}

constexpr const char* kVersion1Outage = "** DUMP DATA **\r\n100\t06:00\t004\r\n"
                                        "100\t07:00\t255\r\nEND>";
constexpr const char* kVersion2Outage = "** DUMP DATA **\r\n100\t06:00\t004\r\n"
                                        "100\t07:00\t255\tX\r\nEND>";

class Version2MigrationTest : public ::testing::TestWithParam<Version2Hour> {};

TEST_P(Version2MigrationTest, PowerOutMarksBecomeOutageHours) {
    const Version2Hour& row = GetParam();
    ScopedWorkDir dir;
    MakeVersion2Archive();
    {
        PlainDb db("counts.sqlite");
        db.exec("INSERT INTO runs(id, started_at) VALUES(1, '2024-04-10 04:35:00')");
        db.exec("INSERT INTO run_units(run_id, unit, outcome, power_outages) VALUES(1, 'b', ?, ?)",
                {row.outcome, row.powerOutages});
        if (row.dump)
            db.exec("INSERT INTO dumps(run_id, unit, raw, text) VALUES(1, 'b', 0, ?)",
                    {QByteArray(row.dump)});
        const QString flags = QString::fromLatin1(row.flags);
        db.exec("INSERT INTO hours VALUES('b', 1712732400, '2024-04-10', 7, 0, ?, ?, ?, ?, 1, 1)",
                {row.count, flags.at(0).digitValue(), flags.at(1).digitValue(),
                 flags.at(2).digitValue()});
    }
    CountArchive archive;
    const ArchiveResult opened = archive.open("counts.sqlite");
    ASSERT_TRUE(opened.ok) << opened.reason;

    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), CountArchive::kSchemaVersion);
    EXPECT_EQ(db.scalar("SELECT count || ' ' || outage || ' ' || sent FROM hours").toString(),
              QString::fromLatin1(row.mended));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Version2MigrationTest,
    ::testing::Values(
        // A unit's first collection left its mark 255 in place: an outage hour counting 0, sent
        // again to replace the central row.
        Version2Hour{"Version1MarkIsMended", "saved, time gap, 1 outage corrected", 1,
                     kVersion1Outage, 255, "000", "0 1 0"},
        // A version 2 unit's 255 is a count, its power-out entries carry an X.
        Version2Hour{"Version2CountStays", "saved, time gap, 1 outage corrected", 1,
                     kVersion2Outage, 255, "000", "255 0 1"},
        // Without outages in its dump a 255 cannot be the mark.
        Version2Hour{"DumpWithoutOutagesStays", "saved", 0, kVersion1Outage, 255, "000", "255 0 1"},
        // A merged hour may add up to 255.
        Version2Hour{"MergedHourStays", "saved, 1 outage corrected", 1, kVersion1Outage, 255, "010",
                     "255 0 1"},
        // An imported unit file has no dump that could tell.
        Version2Hour{"ImportedHourStays", "imported", 0, nullptr, 255, "000", "255 0 1"},
        // A power-out hour the correction set to zero was an outage hour.
        Version2Hour{"ZeroedPowerOutHourIsAnOutage", "saved, 1 outage corrected", 1,
                     kVersion1Outage, 0, "100", "0 1 0"},
        // Two or more long outages zero hours that were none as well.
        Version2Hour{"ZeroedHourOfLongOutagesStays", "saved, 3 outages not corrected", 3,
                     kVersion1Outage, 0, "100", "0 0 1"},
        Version2Hour{"OrdinaryHourStays", "saved, 1 outage corrected", 1, kVersion1Outage, 4, "000",
                     "4 0 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sentences older versions stored as a unit's outcome become the codes of the result, the
// verdict and the outages not corrected; a sentence no version wrote is kept as its result.
TEST(Version3MigrationTest, OutcomeSentencesBecomeCodes) {
    struct Case {
        const char* sentence;
        const char* stored;
    };
    const Case cases[] = {
        {"saved", "saved"},
        {"saved, time gap", "saved time_gap"},
        {"saved, time overlap, 2 outages corrected", "saved time_overlap"},
        {"saved, time gap, 3 outages not corrected", "saved time_gap outages_not_corrected"},
        {"saved, 1 outage not corrected", "saved outages_not_corrected"},
        {"saved, 1 outage corrected", "saved"},
        {"saved raw", "saved_raw"},
        {"not saved", "not_saved"},
        {"format error", "format_error"},
        {"no answer", "no_answer"},
        {"not found", "not_found"},
        {"imported", "imported"},
        {"imported raw", "imported_raw"},
        {"edited by hand", "edited by hand"},
    };
    ScopedWorkDir dir;
    MakeVersion2Archive();
    {
        PlainDb db("counts.sqlite");
        db.exec("INSERT INTO runs(id, started_at) VALUES(1, '2024-04-10 04:35:00')");
        char unit = 'a';
        for (const Case& c : cases)
            db.exec("INSERT INTO run_units(run_id, unit, outcome) VALUES(1, ?, ?)",
                    {QString(QChar::fromLatin1(unit++)), c.sentence});
    }
    CountArchive archive;
    const ArchiveResult opened = archive.open("counts.sqlite");
    ASSERT_TRUE(opened.ok) << opened.reason;

    PlainDb db("counts.sqlite");
    char unit = 'a';
    const std::string sql =
        std::string("SELECT ") + test::kStoredOutcomeSql + " FROM run_units WHERE unit = ?";
    for (const Case& c : cases)
        EXPECT_EQ(db.scalar(sql.c_str(), {QString(QChar::fromLatin1(unit++))}).toString(),
                  QString::fromLatin1(c.stored))
            << c.sentence;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_table_info('run_units')"
                        " WHERE name = 'outcome'")
                  .toInt(),
              0);
}

// The fourth schema's runs know nothing of the central archive: every one is unsent, and those
// that are over go with the next forwarding.
TEST(Version4MigrationTest, RunsBecomeUnsent) {
    ScopedWorkDir dir;
    {
        // A file of this version taken back to the fourth schema, with its runs.
        CountArchive archive;
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        archive.close();
        PlainDb db("counts.sqlite");
        for (const char* statement :
             {"DROP INDEX runs_unsent", "ALTER TABLE runs DROP COLUMN sent",
              "INSERT INTO runs(id, started_at, ended_at) VALUES"
              " (1, '2026-12-15 02:00:00', '2026-12-15 02:03:00'),"
              " (2, '2026-12-16 02:00:00', NULL), (3, '2026-12-17 02:00:00', NULL)",
              "PRAGMA user_version = 4"})
            db.exec(statement);
    }
    CountArchive archive;
    const ArchiveResult opened = archive.open("counts.sqlite");
    ASSERT_TRUE(opened.ok) << opened.reason;

    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM runs WHERE sent = 0").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'runs_unsent'").toInt(),
              1);
    std::vector<UnsentRun> runs;
    ASSERT_TRUE(archive.readUnsentRuns(10, runs).ok);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, 1);
    EXPECT_EQ(runs[1].id, 2);
}

} // namespace
} // namespace valdex
