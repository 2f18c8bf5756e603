// Exporting the archive as CSV: the whole file byte for byte, a filtered export, standard
// output, and failures that leave the old file as it was.
#include "archive/csv_export.h"
#include "archive/csv_lines.h"
#include "counts/label_date.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

using test::ReadTextFile;
using test::ScopedWorkDir;
using test::WriteTextFile;

// Two units, three hours, read on 10 February 2024 (label day 10 is 11 January).
class CsvExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        std::int64_t run = 0;
        ASSERT_TRUE(archive.beginRun(0, run).ok);
        for (const auto& [unit, hours] :
             {std::pair<char, std::vector<WrittenHour>>{
                  'b', {{10, 7, 12, {}}, {10, 8, 0, {true, false, true}}}},
              std::pair<char, std::vector<WrittenHour>>{'a',
                                                        {{11, 0, 1042, {false, true, false}}}}}) {
            UnitCollection collection;
            collection.unit = unit;
            collection.outcome = "saved";
            collection.today = Today{2024, 40};
            collection.hours = hours;
            ASSERT_TRUE(archive.saveUnit(run, collection).ok);
        }
    }

    // Names of the folder's files other than the archive's own.
    static std::vector<std::string> OtherFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("counts.sqlite", 0) != 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedWorkDir dir;
    CountArchive archive;
};

const char* const kWholeArchive =
    "store,unit,date,hour,count,flags,start\r\n"
    "\"Shop \"\"North\"\", 2\",a,2024-01-12,0,1042,merged,2024-01-12T00:00+00:00\r\n"
    "\"Shop \"\"North\"\", 2\",b,2024-01-11,7,12,,2024-01-11T07:00+00:00\r\n"
    "\"Shop \"\"North\"\", 2\",b,2024-01-11,8,0,zero-filled gap-filled,2024-01-11T08:00+00:00\r\n";

TEST_F(CsvExportTest, WritesTheWholeArchiveByteForByteOverAnOldFile) {
    WriteTextFile("out.csv", "old export\r\n");
    ExportReport report;
    const ArchiveResult exported =
        ExportCsv(archive, HourFilter{}, "Shop \"North\", 2", "out.csv", report);
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(report.rows, 3);
    EXPECT_EQ(ReadTextFile("out.csv"), kWholeArchive);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"out.csv"});
}

TEST_F(CsvExportTest, WritesOnlyTheFilteredHours) {
    ExportReport report;
    ASSERT_TRUE(
        ExportCsv(archive, HourFilter{"2024-01-11", "2024-01-11", 'b'}, "s", "out.csv", report).ok);
    EXPECT_EQ(report.rows, 2);
    EXPECT_EQ(ReadTextFile("out.csv"),
              "store,unit,date,hour,count,flags,start\r\n"
              "s,b,2024-01-11,7,12,,2024-01-11T07:00+00:00\r\n"
              "s,b,2024-01-11,8,0,zero-filled gap-filled,2024-01-11T08:00+00:00\r\n");
}

// A year of one unit under a long store name is several of the pieces the export writes at a
// time.
TEST_F(CsvExportTest, LongExportArrivesWholeAndInOrder) {
    UnitCollection year;
    year.unit = 'k';
    year.outcome = "saved";
    year.today = Today{2023, 364};
    for (int day = 0; day < 365; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            year.hours.push_back({day, hour, (day + hour) % 1000, {}});
    }
    std::int64_t run = 0;
    ASSERT_TRUE(archive.beginRun(0, run).ok);
    ASSERT_TRUE(archive.saveUnit(run, year).ok);

    ExportReport report;
    ASSERT_TRUE(ExportCsv(archive, HourFilter{"2023-01-01", "2023-12-31", 'k'},
                          "Northgate Shopping Centre, main entrance", "out.csv", report)
                    .ok);
    EXPECT_EQ(report.rows, 365 * 24);
    std::string expected(kCsvHeader);
    for (const WrittenHour& hour : year.hours) {
        const std::optional<LabelDate> date = LabelToDate(hour.day, hour.hour, year.today);
        ASSERT_TRUE(date);
        char line[128];
        std::snprintf(line, sizeof line,
                      "\"Northgate Shopping Centre, main entrance\",k,%04d-%02d-%02d,%d,%d,,"
                      "%04d-%02d-%02dT%02d:00+00:00\r\n",
                      date->year, date->month, date->day, hour.hour, hour.count, date->year,
                      date->month, date->day, hour.hour);
        expected += line;
    }
    EXPECT_TRUE(ReadTextFile("out.csv") == expected);
}

TEST_F(CsvExportTest, DashWritesToStandardOutput) {
    ExportReport report;
    ::testing::internal::CaptureStdout();
    const ArchiveResult exported =
        ExportCsv(archive, HourFilter{}, "Shop \"North\", 2", "-", report);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(printed, kWholeArchive);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(CsvExportTest, FailedExportNamesTheCauseAndLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* path;
        const char* reasonStart;
    };
    const Case cases[] = {
        // Fail for root too: the folder is a regular file, the target a folder.
        {"ParentIsARegularFile", [] { WriteTextFile("blocker", "not a folder"); },
         "blocker/out.csv", "blocker/out.csv: cannot write"},
        {"TargetIsAFolder", [] { std::filesystem::create_directory("folder.csv"); }, "folder.csv",
         "folder.csv: cannot write"},
        {"ArchiveNotOpen", [this] { archive.close(); }, "out.csv", "counts.sqlite: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile("out.csv", "old export\r\n");
        c.prepare();
        const std::vector<std::string> before = OtherFiles();
        ExportReport report;
        const ArchiveResult exported = ExportCsv(archive, HourFilter{}, "s", c.path, report);
        EXPECT_FALSE(exported.ok);
        EXPECT_EQ(exported.reason.rfind(c.reasonStart, 0), 0u) << exported.reason;
        EXPECT_EQ(ReadTextFile("out.csv"), "old export\r\n");
        EXPECT_EQ(OtherFiles(), before);
    }
}

TEST_F(CsvExportTest, ReadOnlyFolderKeepsTheOldFile) {
    WriteTextFile("out.csv", "old export\r\n");
    ASSERT_EQ(::chmod(".", 0555), 0);
    const bool writable = ::access(".", W_OK) == 0;
    ExportReport report;
    const ArchiveResult exported = ExportCsv(archive, HourFilter{}, "s", "out.csv", report);
    ::chmod(".", 0755);
    if (writable)
        GTEST_SKIP() << "chmod 0555 does not stop this user (root) from writing";
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.reason.rfind("out.csv: cannot write", 0), 0u) << exported.reason;
    EXPECT_EQ(ReadTextFile("out.csv"), "old export\r\n");
}

} // namespace
} // namespace valdex
