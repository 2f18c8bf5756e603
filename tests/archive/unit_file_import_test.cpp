// Importing the unit files of a folder: dates from each file's time, files that cannot be
// imported named while the others still are, and a second import that replaces hours.
#include "archive/unit_file_import.h"
#include "plain_db.h"
#include "platform/local_time.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_hours.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;
using test::WriteTextFile;

const std::string kHead = "D\r\nUNIT a H=002\r\n";

// Writes a unit file dated at a local time, as if its collection had been written then.
void WriteUnitFile(const std::string& name, const std::string& text, int year, int month, int day,
                   int hour) {
    WriteTextFile("units/" + name, text);
    CalTime time = 0;
    ASSERT_TRUE(MakeLocalTime(year, month, day, hour, 0, 0, time));
    const timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ("units/" + name).c_str(), times, 0), 0);
}

class UnitFileImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        std::filesystem::create_directory("units");
    }

    std::vector<ArchivedHour> hoursOf(char unit) {
        std::vector<ArchivedHour> hours;
        EXPECT_TRUE(archive.readHours(unit, "0000-01-01", "9999-12-31", hours).ok);
        return hours;
    }

    ScopedWorkDir dir;
    CountArchive archive;
};

TEST_F(UnitFileImportTest, DatesEachFileFromItsTimeAndLeavesOutTheFilesItCannotRead) {
    // 10 February 2024: day 40 is that day, day 300 lies in 2023.
    WriteUnitFile("a.txt", kHead + "300\t23:00\t005\r\n040\t10:00\t012\r\n", 2024, 2, 10, 12);
    WriteUnitFile("b.txt", kHead + "040\t10:00\t001\r\n040\t24:00\t002\r\n", 2024, 2, 10, 12);
    // A raw dump of the second line format, written just after midnight on New Year's Day.
    const std::string raw = kHead + "365\t23:00\t004\tX\r\nEND>";
    WriteUnitFile("c.txt", raw, 2025, 1, 1, 0);
    WriteUnitFile("d.txt", kHead, 2024, 2, 10, 12);
    // 2023 has no day 365.
    WriteUnitFile("e.txt", kHead + "365\t01:00\t001\r\n", 2024, 2, 10, 12);
    std::filesystem::create_directory("units/f.txt");
    WriteUnitFile("g.txt", kHead + std::string(std::size_t{1024} * 1024, '\n'), 2024, 2, 10, 12);
    WriteTextFile("units/q.txt", "not a unit");

    ImportReport report;
    const ArchiveResult imported = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(imported.ok) << imported.reason;

    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(report.hours, 2);
    ASSERT_EQ(report.problems.size(), 4u);
    EXPECT_EQ(report.problems[0], "b.txt: line 4: the hour is not a number from 0 to 23");
    EXPECT_EQ(report.problems[1], "e.txt: line 3: day 365 has no date in 2024 or the year before");
    EXPECT_EQ(report.problems[2].rfind("f.txt: cannot read", 0), 0u) << report.problems[2];
    EXPECT_EQ(report.problems[3].rfind("g.txt: is larger than", 0), 0u) << report.problems[3];

    EXPECT_EQ(hoursOf('a'),
              test::Utc(std::vector<ArchivedHour>{{"2023-10-28", 23, 5, {}, false, 'a'},
                                                  {"2024-02-10", 10, 12, {}, false, 'a'}}));
    for (const char leftOut : {'b', 'c', 'd', 'e', 'g'})
        EXPECT_TRUE(hoursOf(leftOut).empty()) << leftOut;

    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM runs").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT units_found FROM runs").toString(), "acd");
    EXPECT_TRUE(db.scalar("SELECT error_text FROM runs").toString().contains("b.txt: line 4"));
    EXPECT_EQ(db.scalar("SELECT group_concat(done, ' ') FROM"
                        " (SELECT unit || ':' || outcome AS done FROM run_units ORDER BY unit)")
                  .toString(),
              "a:imported c:imported raw d:imported");
    // The raw file's power-out mark stays as it was sent, in the dump and not as a count.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT unit || raw FROM dumps").toString(), "c1");
    EXPECT_EQ(db.scalar("SELECT text FROM dumps").toByteArray().toStdString(), raw);
}

TEST_F(UnitFileImportTest, SecondImportReplacesTheHoursInsteadOfAddingThem) {
    WriteUnitFile("a.txt", kHead + "040\t10:00\t012\r\n040\t11:00\t013\r\n", 2024, 2, 10, 12);
    ImportReport report;
    ASSERT_TRUE(ImportUnitFiles(archive, "units", report).ok);
    {
        PlainDb db("counts.sqlite");
        db.exec("UPDATE hours SET sent = 1");
    }
    WriteUnitFile("a.txt", kHead + "040\t11:00\t023\r\n040\t12:00\t024\r\n", 2024, 2, 10, 13);
    const ArchiveResult again = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(again.ok) << again.reason;

    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.hours, 2);
    EXPECT_EQ(hoursOf('a'),
              test::Utc(std::vector<ArchivedHour>{{"2024-02-10", 10, 12, {}, true, 'a'},
                                                  {"2024-02-10", 11, 23, {}, false, 'a'},
                                                  {"2024-02-10", 12, 24, {}, false, 'a'}}));
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM runs").toInt(), 2);
}

TEST_F(UnitFileImportTest, FolderWithoutUnitFilesImportsNothing) {
    ImportReport report;
    report.files = 9;
    const ArchiveResult imported = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(imported.ok) << imported.reason;
    EXPECT_EQ(report.files, 0);
    EXPECT_TRUE(report.problems.empty());
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM runs").toInt(), 0);
}

TEST_F(UnitFileImportTest, MissingFolderOrClosedArchiveFails) {
    ImportReport report;
    const ArchiveResult noFolder = ImportUnitFiles(archive, "nowhere", report);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.reason.rfind("nowhere: ", 0), 0u) << noFolder.reason;

    WriteUnitFile("a.txt", kHead + "040\t10:00\t012\r\n", 2024, 2, 10, 12);
    archive.close();
    const ArchiveResult closed = ImportUnitFiles(archive, "units", report);
    EXPECT_FALSE(closed.ok);
    EXPECT_NE(closed.reason.find("is not open"), std::string::npos) << closed.reason;
}

} // namespace
} // namespace valdex
