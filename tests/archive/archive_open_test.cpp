// Opening the archive: the schema a fresh file gets, reopening, the files it must refuse, and
// two archives at once.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_hours.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;
using test::WriteTextFile;

// Builds the smallest collection the tests can save: one unmarked hour. Label days count from 0 at
// 1 January, so with day 40 as today (10 February 2024), label day 10 at hour 8 is stored as
// 2024-01-11 8:00, the date later assertions look for.
UnitCollection OneHourOfUnit(char unit, int count) {
    UnitCollection collection;
    collection.unit = unit;
    collection.outcome = {UnitResult::Saved};
    collection.today = Today{2024, 40};
    collection.hours = {WrittenHour{10, 8, count, {}}};
    return collection;
}

TEST(ArchiveSchemaTest, FreshFileGetsTheCurrentVersionInWalModeWithAllTables) {
    // The file names in the tests are relative, so this has to exist before the first open.
    // Declared first, it is also destroyed last, after every connection to files inside it.
    ScopedWorkDir dir;
    {
        // The inner scope destroys the archive before the checks, so they see what is left in the
        // file and not the state of a live connection.
        CountArchive archive;
        const ArchiveResult result = archive.open("counts.sqlite");
        ASSERT_TRUE(result.ok) << result.reason;
    }
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), CountArchive::kSchemaVersion);
    // WAL mode is recorded in the database file itself, so a second, plain connection reports it
    // without setting it.
    EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), "wal");
    // sqlite_master lists indexes as well as tables, and the query matches by name alone, so one
    // loop can check both kinds.
    for (const char* name :
         {"runs", "run_units", "dumps", "hours", "hours_by_date", "hours_unsent"}) {
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {name}).toInt(), 1)
            << name;
    }
}

TEST(ArchiveSchemaTest, ReopeningKeepsRowsAndVersion) {
    ScopedWorkDir dir;
    std::int64_t firstRun = 0;
    {
        // Written and closed in its own scope, so the archive opened below has to find the row in
        // the file.
        CountArchive archive;
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        ASSERT_TRUE(archive.beginRun(0, firstRun).ok);
        const ArchiveResult saved = archive.saveUnit(firstRun, OneHourOfUnit('c', 42));
        ASSERT_TRUE(saved.ok) << saved.reason;
    }
    CountArchive archive;
    const ArchiveResult reopened = archive.open("counts.sqlite");
    ASSERT_TRUE(reopened.ok) << reopened.reason;
    std::vector<ArchivedHour> hours;
    ASSERT_TRUE(archive.readHours('c', "2024-01-01", "2024-12-31", hours).ok);
    // The hour saved as label day 10 comes back as 11 January with its count of 42, no marks and
    // still unsent.
    EXPECT_EQ(hours, test::Utc(std::vector<ArchivedHour>{{"2024-01-11", 8, 42, {}, false, 'c'}}));
    std::int64_t secondRun = 0;
    ASSERT_TRUE(archive.beginRun(0, secondRun).ok);
    // Run ids must go on rising after a reopen; starting again from the first id would tie new
    // units to an old run.
    EXPECT_GT(secondRun, firstRun);
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), CountArchive::kSchemaVersion);
}

// A file the archive must refuse, how to make it, and words the reason must contain.
struct RefusedFile {
    // Also becomes the last part of the test's name, so it must be unique in the list and hold
    // only letters, digits and underscores, as GoogleTest demands. The test body compares it with
    // ReadOnlyFile too.
    const char* name;
    const char* path;
    // Called from the test body once the work folder exists, not when the list is built. It
    // returns void, which the ASSERT macros used inside the lambdas require.
    std::function<void()> prepare;
    const char* reasonWords;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedFile. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedFile& file, std::ostream* out) {
    *out << file.name;
}

class ArchiveRefusesTest : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(ArchiveRefusesTest, OpenFailsWithReasonNamingTheFile) {
    ScopedWorkDir dir;
    const RefusedFile& file = GetParam();
    file.prepare();
    // Root passes the write check despite mode 0444, so the refusal could not be provoked there.
    // The check must follow prepare(), because before that there is no file to ask about.
    if (std::string(file.name) == "ReadOnlyFile" && ::access(file.path, W_OK) == 0)
        GTEST_SKIP() << "chmod 0444 does not stop this user (root) from writing";

    CountArchive archive;
    const ArchiveResult result = archive.open(file.path);
    EXPECT_FALSE(result.ok);
    // With start position 0, rfind can match only at the very beginning, so this is a starts-with
    // test: the reason must open with the path as given, such as "counts.sqlite: ".
    EXPECT_EQ(result.reason.rfind(std::string(file.path) + ": ", 0), 0u) << result.reason;
    EXPECT_NE(result.reason.find(file.reasonWords), std::string::npos) << result.reason;
    // A refused open must leave the object closed, and the next call must fail as well instead of
    // working on a half-opened file.
    EXPECT_FALSE(archive.isOpen());
    std::int64_t run = 0;
    EXPECT_FALSE(archive.beginRun(0, run).ok);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ArchiveRefusesTest,
    ::testing::Values(RefusedFile{"ReadOnlyFile", "counts.sqlite",
                                  [] {
                                      {
                                          // The archive is complete and closed before its mode
                                          // changes, so the permission is the only thing left to
                                          // refuse.
                                          CountArchive archive;
                                          ASSERT_TRUE(archive.open("counts.sqlite").ok);
                                      }
                                      ASSERT_EQ(::chmod("counts.sqlite", 0444), 0);
                                  },
                                  "read-only"},
                      // Fails for root too: the folder the file would be in is a regular file.
                      RefusedFile{"ParentIsARegularFile", "blocker/counts.sqlite",
                                  [] { WriteTextFile("blocker", "not a folder"); }, "cannot open"},
                      RefusedFile{"GarbageBytes", "counts.sqlite",
                                  [] { WriteTextFile("counts.sqlite", std::string(4096, '\x5a')); },
                                  "file is not a database"},
                      RefusedFile{"LinkToAnArchive", "counts.sqlite",
                                  [] {
                                      {
                                          // The link leads to a valid archive, so the refusal can
                                          // only be about the link and not about the content
                                          // behind it.
                                          CountArchive elsewhere;
                                          ASSERT_TRUE(elsewhere.open("elsewhere.sqlite").ok);
                                      }
                                      // symlink takes the target first and the new link second:
                                      // counts.sqlite is the link here.
                                      ASSERT_EQ(::symlink("elsewhere.sqlite", "counts.sqlite"), 0);
                                  },
                                  "link"},
                      RefusedFile{"DanglingLink", "counts.sqlite",
                                  [] { ASSERT_EQ(::symlink("made.sqlite", "counts.sqlite"), 0); },
                                  "link"},
                      RefusedFile{"CompanionIsALink", "counts.sqlite",
                                  [] {
                                      WriteTextFile("elsewhere", "");
                                      // SQLite keeps its write-ahead log beside the database under
                                      // the same name plus -wal. Here only that companion is a
                                      // link; counts.sqlite itself does not exist yet.
                                      ASSERT_EQ(::symlink("elsewhere", "counts.sqlite-wal"), 0);
                                  },
                                  "link"},
                      RefusedFile{"NewerSchemaVersion", "counts.sqlite",
                                  [] {
                                      PlainDb db("counts.sqlite");
                                      db.exec("CREATE TABLE later(x)");
                                      db.exec("PRAGMA user_version = 99");
                                  },
                                  "schema version 99 is newer"}),
    [](const ::testing::TestParamInfo<RefusedFile>& info) { return info.param.name; });

// A plain TEST that runs once without a parameter. The cases above are registered with the Files/
// prefix, so the two do not clash.
TEST(ArchiveRefusesTest, NewerSchemaIsLeftUntouched) {
    ScopedWorkDir dir;
    {
        PlainDb db("counts.sqlite");
        db.exec("PRAGMA user_version = 99");
    }
    CountArchive archive;
    ASSERT_FALSE(archive.open("counts.sqlite").ok);
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), 99);
    // Setting user_version creates no schema objects, so a count of 0 proves that the refused open
    // added no tables before it gave up.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master").toInt(), 0);
}

// Opening for reading: what a writer saved can be read, and the file is never created, written
// or brought up to date.
TEST(ArchiveReaderTest, ReadsWhatAWriterSavedAndCannotWrite) {
    ScopedWorkDir dir;
    // The writer stays open to the end, so the reader has to see committed rows while another
    // connection still holds the database.
    CountArchive writer;
    ASSERT_TRUE(writer.open("counts.sqlite").ok);
    std::int64_t run = 0;
    ASSERT_TRUE(writer.beginRun(0, run).ok);
    ASSERT_TRUE(writer.saveUnit(run, OneHourOfUnit('c', 42)).ok);

    CountArchive reader;
    const ArchiveResult opened = reader.openForReading("counts.sqlite");
    ASSERT_TRUE(opened.ok) << opened.reason;
    std::vector<ArchivedHour> hours;
    ASSERT_TRUE(reader.readHours('c', "2024-01-11", "2024-01-11", hours).ok);
    EXPECT_EQ(hours, test::Utc(std::vector<ArchivedHour>{{"2024-01-11", 8, 42, {}, false, 'c'}}));
    std::int64_t readerRun = 0;
    // Starting a run inserts a row, so it has to fail on an archive opened for reading, even
    // though a writer has the same file open.
    EXPECT_FALSE(reader.beginRun(0, readerRun).ok);
}

TEST(ArchiveReaderTest, RefusesWhatItCannotReadAndCreatesNothing) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reasonWords;
    };
    const Case cases[] = {
        {"missing file", [] {}, "cannot open"},
        {"empty database", [] { PlainDb db("counts.sqlite"); }, "schema version 0 is not"},
        {"newer schema",
         [] {
             PlainDb db("counts.sqlite");
             // A literal, not derived from kSchemaVersion: it must stay above the current version
             // for this case to mean a newer schema.
             db.exec("PRAGMA user_version = 6");
         },
         "schema version 6 is not"},
        {"garbage bytes", [] { WriteTextFile("counts.sqlite", std::string(4096, '\x5a')); },
         "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a file prepared by one case cannot be found by the next.
        ScopedWorkDir dir;
        c.prepare();
        // Taken after prepare() and before the open: false for the missing file, true for the
        // others. The last check compares against it, so a reader that created the file would be
        // caught.
        const bool existed = ::access("counts.sqlite", F_OK) == 0;
        CountArchive reader;
        const ArchiveResult result = reader.openForReading("counts.sqlite");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find(c.reasonWords), std::string::npos) << result.reason;
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(::access("counts.sqlite", F_OK) == 0, existed);
    }
}

// Both archives store the same unit, date and hour with different counts, 1 and 2, so any state
// shared between the objects would show up as a wrong number.
TEST(TwoArchivesTest, OpenAtOnceTheyWorkIndependently) {
    ScopedWorkDir dir;
    CountArchive first;
    CountArchive second;
    ASSERT_TRUE(first.open("first.sqlite").ok);
    ASSERT_TRUE(second.open("second.sqlite").ok);
    std::int64_t firstRun = 0;
    std::int64_t secondRun = 0;
    ASSERT_TRUE(first.beginRun(0, firstRun).ok);
    ASSERT_TRUE(second.beginRun(0, secondRun).ok);
    ASSERT_TRUE(first.saveUnit(firstRun, OneHourOfUnit('a', 1)).ok);
    ASSERT_TRUE(second.saveUnit(secondRun, OneHourOfUnit('a', 2)).ok);
    // Gives the second archive two unsent hours against one in the first, so the unsent counts
    // differ too.
    UnitCollection moreOfB = OneHourOfUnit('b', 3);
    ASSERT_TRUE(second.saveUnit(secondRun, moreOfB).ok);

    // Closing one must not disturb the other's connection, so the second is read only after this.
    first.close();
    std::vector<ArchivedHour> hours;
    ASSERT_TRUE(second.readHours('a', "2024-01-11", "2024-01-11", hours).ok);
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].count, 2);
    std::int64_t unsent = 0;
    ASSERT_TRUE(second.unsentCount(unsent).ok);
    EXPECT_EQ(unsent, 2);

    // The same object can be opened again after close(). The vector still holds the second
    // archive's hour, so a size of 1 also shows that readHours replaces its contents instead of
    // appending.
    ASSERT_TRUE(first.open("first.sqlite").ok);
    ASSERT_TRUE(first.readHours('a', "2024-01-11", "2024-01-11", hours).ok);
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].count, 1);
    ASSERT_TRUE(first.unsentCount(unsent).ok);
    EXPECT_EQ(unsent, 1);
}

} // namespace
} // namespace valdex
