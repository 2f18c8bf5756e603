// Importing the unit files of a folder: dates from each file's time, files that cannot be
// imported named while the others still are, links and special files refused, and hours already
// archived left as they were.
#include "archive/unit_file_import.h"
#include "plain_db.h"
#include "platform/local_time.h"
#include "tests/platform/file_test_support.h"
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
    EXPECT_EQ(report.problems[0], "units/b.txt: line 4: the hour is not a number from 0 to 23");
    EXPECT_EQ(report.problems[1],
              "units/e.txt: line 3: day 365 has no date in 2024 or the year before");
    EXPECT_EQ(report.problems[2], "units/f.txt: is not a regular file");
    EXPECT_EQ(report.problems[3], "units/g.txt: is larger than 1048576 bytes");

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
                        " (SELECT unit || ':' || result AS done FROM run_units ORDER BY unit)")
                  .toString(),
              "a:imported c:imported_raw d:imported");
    // The raw file's power-out mark stays as it was sent, in the dump and not as a count.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT unit || raw FROM dumps").toString(), "c1");
    EXPECT_EQ(db.scalar("SELECT text FROM dumps").toByteArray().toStdString(), raw);
}

// An import once replaced collected hours: their zero-filled and gap-filled flags were lost and
// all of them became unsent, so the central rows were overwritten by rows without flags. Now an
// hour already archived keeps its row, and only new hours are added, unsent.
TEST_F(UnitFileImportTest, HoursAlreadyArchivedKeepTheirRowsAndOnlyNewHoursAreAdded) {
    // Collected on 10 February 2024 at 13:00, the hours 10 to 12 (11 an outage, 12 a gap), then
    // forwarded.
    UnitCollection collected;
    collected.unit = 'a';
    collected.outcome = {UnitResult::Saved};
    collected.today = Today{2024, 40};
    collected.hours = {
        {40, 10, 12, {}}, {40, 11, 0, {true, false, false}}, {40, 12, 0, {false, false, true}}};
    std::int64_t run = 0;
    ASSERT_TRUE(archive.beginRun(0, run).ok);
    ASSERT_TRUE(archive.saveUnit(run, collected).ok);
    PlainDb db("counts.sqlite");
    db.exec("UPDATE hours SET sent = 1");
    const auto rows = [&db] {
        return db
            .scalar("SELECT group_concat(row, ' ') FROM (SELECT hour || ':' || count || ':' ||"
                    " zero_filled || merged || gap_filled || ':' || run_id || ':' || sent AS row"
                    " FROM hours ORDER BY start)")
            .toString()
            .toStdString();
    };
    ASSERT_EQ(rows(), "10:12:000:1:1 11:0:100:1:1 12:0:001:1:1");

    // The file holds 9 (new), 10 and 11 as archived, 12 with another count, 13 (new) twice.
    WriteUnitFile("a.txt",
                  kHead + "040\t09:00\t003\r\n040\t10:00\t012\r\n040\t11:00\t000\r\n"
                          "040\t12:00\t007\r\n040\t13:00\t004\r\n040\t13:00\t004\r\n",
                  2024, 2, 10, 14);
    ImportReport report;
    const ArchiveResult imported = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(imported.ok) << imported.reason;

    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.hours, 2);
    EXPECT_EQ(report.alreadyArchived, 2);
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{
                  "units/a.txt: line 8: day 040 13:00 stands on line 7 already; counted once, "
                  "with line 7's count 4",
                  "units/a.txt: line 6: the hour 2024-02-10T12:00+00:00 is archived with the "
                  "count 0; the file's 7 is left out"}));
    EXPECT_EQ(rows(), "9:3:000:2:0 10:12:000:1:1 11:0:100:1:1 12:0:001:1:1 13:4:000:2:0");
    EXPECT_TRUE(db.scalar("SELECT error_text FROM runs WHERE id = 2")
                    .toString()
                    .contains("line 6: the hour 2024-02-10T12:00+00:00 is archived"));

    // The same file once more adds nothing and finds nothing new to report but its own repeat.
    const ArchiveResult again = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(report.hours, 0);
    EXPECT_EQ(report.alreadyArchived, 4);
    EXPECT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(rows(), "9:3:000:2:0 10:12:000:1:1 11:0:100:1:1 12:0:001:1:1 13:4:000:2:0");
}

// A link once brought the file it points to into the dumps table word for word, and a FIFO
// hung the import. Neither is opened or followed now; the other files still come in.
TEST_F(UnitFileImportTest, LinksAndSpecialFilesAreRefusedWithoutWaiting) {
    test::HangGuard hangGuard;
    WriteTextFile("secret.txt", kHead + "040\t10:00\t001\r\nsecret word END>");
    std::filesystem::create_symlink("../secret.txt", "units/a.txt");
    std::filesystem::create_symlink("../nowhere.txt", "units/b.txt");
    ASSERT_EQ(::mkfifo("units/c.txt", 0644), 0);
    WriteUnitFile("d.txt", kHead + "040\t10:00\t012\r\n", 2024, 2, 10, 12);

    ImportReport report;
    const ArchiveResult imported = ImportUnitFiles(archive, "units", report);
    ASSERT_TRUE(imported.ok) << imported.reason;
    EXPECT_EQ(report.problems, (std::vector<std::string>{"units/a.txt: is a symbolic link",
                                                         "units/b.txt: is a symbolic link",
                                                         "units/c.txt: is not a regular file"}));
    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.hours, 1);
    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT units_found FROM runs").toString(), "d");
    EXPECT_FALSE(std::filesystem::exists("nowhere.txt"));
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
