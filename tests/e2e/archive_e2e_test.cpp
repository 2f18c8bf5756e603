// The count archive behind real runs of valdex4 against the simulator: what counts.sqlite holds
// after runs that overlap, a raw run, a unit that could not be saved, and an archive that cannot
// be written; and the CSV export of what it holds.
#include "archive_e2e.h"
#include "tests/archive/plain_db.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex::e2e {
namespace {

// The second run's dump starts with an hour the first already took: the archive keeps each hour
// once, and holds what the unit files held.
TEST_F(ArchiveE2eTest, OverlappingRunsKeepEveryHourOnceWithTheCountsOfTheUnitFiles) {
    collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7\n",
            {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}});
    const HourCounts first = UnitFileHours(file("a.txt"), 2006);
    collect("2006-04-11 14:30:00", "unit a hours=2 overlap=1 counts=7,8,9\n", {});
    const HourCounts second = UnitFileHours(file("a.txt"), 2006);
    ASSERT_EQ(first.size(), 3U);
    ASSERT_FALSE(second.empty());

    HourCounts expected = first;
    for (const auto& [hour, count] : second)
        expected[hour] = count;
    const ProcessResult exported = exportCsv();
    ASSERT_EQ(exported.exitCode, 0) << exported.stderrText;
    EXPECT_EQ(CsvHours(exported.stdoutText), expected) << exported.stdoutText;
}

TEST_F(ArchiveE2eTest, RawRunKeepsTheDumpAsTheUnitFileHoldsIt) {
    collect("2006-04-11 12:30:00", "unit a hours=3\n",
            {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}}, {"x", "2"});

    test::PlainDb db(folder.File("counts.sqlite"));
    EXPECT_EQ(db.scalar("SELECT raw FROM dumps WHERE unit = 'a'").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT text FROM dumps WHERE unit = 'a'").toByteArray().toStdString(),
              file("a.txt"));
    EXPECT_EQ(db.scalar("SELECT result FROM run_units WHERE unit = 'a'").toString(), "saved_raw");
}

// Unit a's file cannot be written in the first run: nothing of it is archived as saved, and
// the next run brings all its hours.
TEST_F(ArchiveE2eTest, UnitNotSavedIsNotArchivedAndItsHoursComeWithTheNextRun) {
    ASSERT_EQ(::mkdir(folder.File("a.txt").c_str(), 0755), 0);
    expectedStatus = 1;
    collect("2006-04-11 12:30:00", "unit a hours=3\n",
            {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}});
    EXPECT_EQ(file("error.txt"), "a: DATA NOT SAVED\r\n");
    EXPECT_EQ(exportCsv().stdoutText, kCsvHeader);
    test::PlainDb(folder.File("counts.sqlite"))
        .scalar("SELECT 1"); // the archive is a database all the same

    ASSERT_EQ(::rmdir(folder.File("a.txt").c_str()), 0);
    expectedStatus = 0;
    collect("2006-04-11 14:30:00", "unit a hours=5\n", {});
    EXPECT_EQ(file("error.txt"), "0");
    const HourCounts hours = CsvHours(exportCsv().stdoutText);
    EXPECT_EQ(hours, UnitFileHours(file("a.txt"), 2006));
    EXPECT_EQ(hours.size(), 5U);
}

// A store's name with a comma and quotes, a power-out hour the correction fills: the export's
// exact bytes.
TEST_F(ArchiveE2eTest, ExportOfAKnownArchiveIsExactCsv) {
    collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7 power-out=2\nunit c hours=1\n",
            {{"UNITS_FOUND", "ac"},
             {"LAST_DUMP_TIME_A", "2006:04:11:09"},
             {"LAST_DUMP_TIME_C", "2006:04:11:11"},
             {"STORE", "Main St, \"North\""}});

    const ProcessResult all = exportCsv();
    EXPECT_EQ(all.exitCode, 0) << all.stderrText;
    EXPECT_EQ(all.stdoutText,
              std::string(kCsvHeader) +
                  "\"Main St, \"\"North\"\"\",a,2006-04-11,9,5,,2006-04-11T09:00+00:00\r\n"
                  "\"Main St, \"\"North\"\"\",a,2006-04-11,10,0,zero-filled outage,"
                  "2006-04-11T10:00+00:00\r\n"
                  "\"Main St, \"\"North\"\"\",a,2006-04-11,11,7,,2006-04-11T11:00+00:00\r\n"
                  "\"Main St, \"\"North\"\"\",c,2006-04-11,11,1,,2006-04-11T11:00+00:00\r\n");
    const ProcessResult filtered =
        exportCsv({"--unit", "a", "--from", "2006-04-11", "--to", "2006-04-11"});
    EXPECT_EQ(filtered.exitCode, 0) << filtered.stderrText;
    EXPECT_EQ(std::count(filtered.stdoutText.begin(), filtered.stdoutText.end(), '\n'), 4);
    EXPECT_EQ(exportCsv({"--from", "2006-04-12"}).stdoutText, kCsvHeader);
}

TEST_F(ArchiveE2eTest, ExportWithoutAnArchiveFailsAndCreatesNone) {
    const ProcessResult exported = exportCsv();
    EXPECT_EQ(exported.exitCode, 6);
    EXPECT_TRUE(Contains(exported.stderrText, "counts.sqlite: there is no count archive"))
        << exported.stderrText;
    EXPECT_FALSE(FileExists(folder.File("counts.sqlite")));
}

// An archive that cannot be written: the run says why, the unit counts as not saved so its
// hours stay for the next run, and the archive file is left as it was.
struct BrokenArchiveCase {
    const char* name;
    bool readOnly; // else: not a database
};

class BrokenArchiveE2eTest : public ArchiveE2eTest,
                             public ::testing::WithParamInterface<BrokenArchiveCase> {};

TEST_P(BrokenArchiveE2eTest, UnitIsNotSavedAndTheReasonIsGiven) {
    const std::string archive = folder.File("counts.sqlite");
    if (GetParam().readOnly) {
        collect("2006-04-11 10:30:00", "unit b hours=1\n", {{"UNITS_FOUND", "b"}});
        // The owner of the files may be root, whom file modes do not stop: a read-only mount of
        // the file stops everyone.
        ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::mount(archive.c_str(), archive.c_str(), nullptr, MS_BIND, nullptr), 0);
            ASSERT_EQ(::mount(nullptr, archive.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                              nullptr),
                      0);
        }
        WriteFile(
            folder.File("valdex4.ini"),
            Valdex4IniText("", {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}}));
    } else {
        WriteFile(archive, std::string(4096, 'x'));
        WriteValdex4Ini(folder.path(), "",
                        {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}});
    }
    const std::string before = file("counts.sqlite");

    expectedStatus = 1;
    const ProcessResult result = collect("2006-04-11 12:30:00", "unit a hours=3\n", {});
    if (GetParam().readOnly && ::geteuid() == 0)
        ::umount(archive.c_str());

    EXPECT_EQ(file("error.txt"), "a: DATA NOT SAVED\r\n");
    EXPECT_TRUE(Contains(result.stderrText, "counts.sqlite: ")) << result.stderrText;
    EXPECT_TRUE(Contains(file("log.all"), "counts.sqlite: "));
    EXPECT_TRUE(Contains(file("valdex4.ini"), "LAST_DUMP_TIME_A=2006:04:11:09\r\n"));
    EXPECT_TRUE(Contains(file("a.txt"), "D\r\nUNIT a H=003\r\n"));
    EXPECT_EQ(file("counts.sqlite"), before);
}

INSTANTIATE_TEST_SUITE_P(Archives, BrokenArchiveE2eTest,
                         ::testing::Values(BrokenArchiveCase{"ReadOnly", true},
                                           BrokenArchiveCase{"NotADatabase", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
