// Exporting the archive as CSV: the whole file byte for byte, a filtered export, standard
// output, and failures that leave the old file as it was.
#include "archive/csv_export.h"
#include "archive/csv_lines.h"
#include "counts/dump_correction.h"
#include "counts/label_date.h"
#include "plain_db.h"
#include "saved_run.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

namespace fs = std::filesystem;

using test::FolderSnapshot;
using test::ReadTextFile;
using test::ScopedWorkDir;
using test::SnapshotOf;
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
            collection.outcome = {UnitResult::Saved};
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
        ExportCsv("counts.sqlite", HourFilter{}, "Shop \"North\", 2", "out.csv", {}, report);
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(report.rows, 3);
    EXPECT_EQ(ReadTextFile("out.csv"), kWholeArchive);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"out.csv"});
}

TEST_F(CsvExportTest, WritesOnlyTheFilteredHours) {
    ExportReport report;
    ASSERT_TRUE(ExportCsv("counts.sqlite", HourFilter{"2024-01-11", "2024-01-11", 'b'}, "s",
                          "out.csv", {}, report)
                    .ok);
    EXPECT_EQ(report.rows, 2);
    EXPECT_EQ(ReadTextFile("out.csv"),
              "store,unit,date,hour,count,flags,start\r\n"
              "s,b,2024-01-11,7,12,,2024-01-11T07:00+00:00\r\n"
              "s,b,2024-01-11,8,0,zero-filled gap-filled,2024-01-11T08:00+00:00\r\n");
}

// A unit's first collection (no LAST_DUMP_TIME, so nothing is repaired) exported its power-out
// mark as a count: "b,2026-12-16,7,255,". Now that hour is an outage hour counting 0.
TEST_F(CsvExportTest, AFirstCollectionsPowerOutMarkIsAnOutageHourNotACount) {
    constexpr Today kDecember16{2026, 349};
    constexpr std::int64_t kNeverDumped = 500000;
    const DumpCorrection corrected = CorrectDumpText(
        "** DUMP DATA **\r\n349\t06:00\t004\r\n349\t07:00\t255\r\n349\t08:00\t009\r\nEND>", "1",
        'b', kNeverDumped, kDecember16);
    ASSERT_EQ(corrected.status, DumpStatus::Corrected);
    test::SaveInNewRun(archive, 'b', corrected.hours, kDecember16);

    ExportReport report;
    ASSERT_TRUE(ExportCsv("counts.sqlite", HourFilter{"2026-12-16", "2026-12-16", 'b'}, "s",
                          "out.csv", {}, report)
                    .ok);
    EXPECT_EQ(ReadTextFile("out.csv"), "store,unit,date,hour,count,flags,start\r\n"
                                       "s,b,2026-12-16,6,4,,2026-12-16T06:00+00:00\r\n"
                                       "s,b,2026-12-16,7,0,outage,2026-12-16T07:00+00:00\r\n"
                                       "s,b,2026-12-16,8,9,,2026-12-16T08:00+00:00\r\n");
}

// A year of one unit under a long store name is several of the pieces the export writes at a
// time.
TEST_F(CsvExportTest, LongExportArrivesWholeAndInOrder) {
    UnitCollection year;
    year.unit = 'k';
    year.outcome = {UnitResult::Saved};
    year.today = Today{2023, 364};
    for (int day = 0; day < 365; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            year.hours.push_back({day, hour, (day + hour) % 1000, {}});
    }
    std::int64_t run = 0;
    ASSERT_TRUE(archive.beginRun(0, run).ok);
    ASSERT_TRUE(archive.saveUnit(run, year).ok);

    ExportReport report;
    ASSERT_TRUE(ExportCsv("counts.sqlite", HourFilter{"2023-01-01", "2023-12-31", 'k'},
                          "Northgate Shopping Centre, main entrance", "out.csv", {}, report)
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
        ExportCsv("counts.sqlite", HourFilter{}, "Shop \"North\", 2", "-", {}, report);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(printed, kWholeArchive);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(CsvExportTest, FailedExportNamesTheCauseAndLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* archivePath;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        // Fail for root too: the folder is a regular file.
        {"ParentIsARegularFile", [] { WriteTextFile("blocker", "not a folder"); }, "counts.sqlite",
         "blocker/out.csv", "blocker/out.csv: Not a directory"},
        // Not created to be read either.
        {"NoArchive", [] {}, "missing.sqlite", "out.csv",
         "missing.sqlite: cannot open: No such file or directory"},
        {"NotADatabase", [] { WriteTextFile("other.sqlite", std::string(4096, 'x')); },
         "other.sqlite", "out.csv", "other.sqlite: cannot read the schema version: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile("out.csv", "old export\r\n");
        c.prepare();
        const std::vector<std::string> before = OtherFiles();
        ExportReport report;
        const ArchiveResult exported =
            ExportCsv(c.archivePath, HourFilter{}, "s", c.path, {}, report);
        EXPECT_FALSE(exported.ok);
        EXPECT_EQ(exported.reason.rfind(c.reason, 0), 0u) << exported.reason;
        EXPECT_EQ(ReadTextFile("out.csv"), "old export\r\n");
        EXPECT_EQ(OtherFiles(), before);
    }
}

// An export once opened the archive for writing and updated its schema: beside a collection
// holding the write lock it failed after 5 seconds with "database is locked". It reads only,
// and sees what was committed.
TEST_F(CsvExportTest, ExportsBesideAWriterThatHoldsTheLock) {
    test::PlainDb writer("counts.sqlite");
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("UPDATE hours SET count = 99");
    const auto started = std::chrono::steady_clock::now();
    ExportReport report;
    const ArchiveResult exported =
        ExportCsv("counts.sqlite", HourFilter{}, "Shop \"North\", 2", "out.csv", {}, report);
    const auto took = std::chrono::steady_clock::now() - started;
    writer.exec("ROLLBACK");
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(ReadTextFile("out.csv"), kWholeArchive);
}

TEST_F(CsvExportTest, ReadOnlyFolderKeepsTheOldFile) {
    WriteTextFile("out.csv", "old export\r\n");
    ASSERT_EQ(::chmod(".", 0555), 0);
    const bool writable = ::access(".", W_OK) == 0;
    ExportReport report;
    const ArchiveResult exported =
        ExportCsv("counts.sqlite", HourFilter{}, "s", "out.csv", {}, report);
    ::chmod(".", 0755);
    if (writable)
        GTEST_SKIP() << "chmod 0555 does not stop this user (root) from writing";
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.reason,
              "out.csv: cannot create a temporary file beside it: Permission denied");
    EXPECT_EQ(ReadTextFile("out.csv"), "old export\r\n");
}

// The program's own files, as the export is told them.
const std::vector<std::string> kOwnFiles = {"counts.sqlite", "counts.sqlite-wal",
                                            "counts.sqlite-journal", "valdex4.ini", "a.txt"};

struct RefusedTargetRow {
    const char* name;
    // Puts what is in the way in place and gives the path to export to.
    std::string (*prepare)();
    // The whole reason; an empty text stands for the path followed by ownReason.
    std::string reason;
};

std::string OwnFileReason(const std::string& path, const std::string& own) {
    return path + ": is the program's own file " + own + ", not an export's";
}

const RefusedTargetRow kRefusedTargets[] = {
    {"LinkToAFile",
     [] {
         WriteTextFile("kept.csv", "kept\r\n");
         fs::create_symlink("kept.csv", "out.csv");
         return std::string("out.csv");
     },
     "out.csv: is a symbolic link"},
    // A dangling link once made the export create the file it points to.
    {"DanglingLink",
     [] {
         fs::create_symlink("elsewhere/planted.csv", "out.csv");
         return std::string("out.csv");
     },
     "out.csv: is a symbolic link"},
    // A FIFO was replaced by a file; opened, it would wait for a reader.
    {"Fifo",
     [] {
         ::mkfifo("out.csv", 0644);
         return std::string("out.csv");
     },
     "out.csv: is not a regular file"},
    {"Folder",
     [] {
         fs::create_directory("out.csv");
         return std::string("out.csv");
     },
     "out.csv: is not a regular file"},
    // A device node became a regular file of mode 0666; it is not even opened now.
    {"Device", [] { return std::string("/dev/null"); }, "/dev/null: is not a regular file"},
    // An export over the archive once replaced the whole history with CSV.
    {"TheArchive", [] { return std::string("counts.sqlite"); },
     OwnFileReason("counts.sqlite", "counts.sqlite")},
    {"TheArchiveThroughDot", [] { return std::string("./counts.sqlite"); },
     OwnFileReason("./counts.sqlite", "counts.sqlite")},
    {"TheArchiveByAbsolutePath", [] { return fs::absolute("counts.sqlite").string(); }, ""},
    {"TheArchiveThroughAFolderAndBack",
     [] {
         fs::create_directory("sub");
         return std::string("sub/../counts.sqlite");
     },
     OwnFileReason("sub/../counts.sqlite", "counts.sqlite")},
    {"TheArchiveThroughALinkToTheFolder",
     [] {
         fs::create_directory_symlink(".", "here");
         return std::string("here/counts.sqlite");
     },
     OwnFileReason("here/counts.sqlite", "counts.sqlite")},
    {"HardLinkToTheArchive",
     [] {
         fs::create_hard_link("counts.sqlite", "copy.csv");
         return std::string("copy.csv");
     },
     OwnFileReason("copy.csv", "counts.sqlite")},
    // Own files that are not there yet are refused by their names.
    {"JournalNotThereYet", [] { return std::string("counts.sqlite-journal"); },
     OwnFileReason("counts.sqlite-journal", "counts.sqlite-journal")},
    {"UnitFileNotThereYet", [] { return std::string("a.txt"); }, OwnFileReason("a.txt", "a.txt")},
    {"Settings",
     [] {
         WriteTextFile("valdex4.ini", "PORT=COM1\r\n");
         return std::string("valdex4.ini");
     },
     OwnFileReason("valdex4.ini", "valdex4.ini")},
};

class RefusedTargetTest : public CsvExportTest,
                          public ::testing::WithParamInterface<RefusedTargetRow> {};

TEST_P(RefusedTargetTest, FailsWithTheReasonAndChangesNothing) {
    test::HangGuard hangGuard;
    const std::string path = GetParam().prepare();
    const std::string reason =
        GetParam().reason.empty() ? OwnFileReason(path, "counts.sqlite") : GetParam().reason;
    const FolderSnapshot before = SnapshotOf(".");
    struct stat device {};
    ASSERT_EQ(::stat("/dev/null", &device), 0);
    ExportReport report;
    const ArchiveResult exported =
        ExportCsv("counts.sqlite", HourFilter{}, "s", path, kOwnFiles, report);
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.reason, reason);
    EXPECT_EQ(SnapshotOf("."), before);
    EXPECT_FALSE(fs::exists("elsewhere"));
    struct stat deviceAfter {};
    ASSERT_EQ(::stat("/dev/null", &deviceAfter), 0);
    EXPECT_TRUE(S_ISCHR(deviceAfter.st_mode));
    EXPECT_EQ(deviceAfter.st_ino, device.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest, ::testing::ValuesIn(kRefusedTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of the same name in another folder is no own file of this one.
TEST_F(CsvExportTest, WritesAFileNamedLikeAnOwnFileInAnotherFolder) {
    fs::create_directory("copies");
    ExportReport report;
    const ArchiveResult exported =
        ExportCsv("counts.sqlite", HourFilter{}, "s", "copies/counts.sqlite", kOwnFiles, report);
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(ReadTextFile("copies/counts.sqlite").rfind(kCsvHeader, 0), 0u);
}

// The forwarding's rules for STORE= hold for an export too, since a head office reads both.
TEST_F(CsvExportTest, RefusedStoreNameFailsTheExportAndWritesNothing) {
    ExportReport report;
    const ArchiveResult exported = ExportCsv("counts.sqlite", HourFilter{},
                                             "Shop \xe2\x80\xae"
                                             "21",
                                             "out.csv", {}, report);
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.reason.rfind("STORE has an invisible format character, U+202E", 0), 0u)
        << exported.reason;
    EXPECT_FALSE(fs::exists("out.csv"));
}

TEST_F(CsvExportTest, FormulaLikeStoreNameIsTextOnEveryRow) {
    ExportReport report;
    ASSERT_TRUE(ExportCsv("counts.sqlite", HourFilter{"2024-01-11", "2024-01-11", 'b'}, "=1+2",
                          "out.csv", {}, report)
                    .ok);
    EXPECT_EQ(ReadTextFile("out.csv"),
              "store,unit,date,hour,count,flags,start\r\n"
              "'=1+2,b,2024-01-11,7,12,,2024-01-11T07:00+00:00\r\n"
              "'=1+2,b,2024-01-11,8,0,zero-filled gap-filled,2024-01-11T08:00+00:00\r\n");
}

} // namespace
} // namespace valdex
