// The files the archive's commands touch, with the real valdex4 in a scratch folder. Each case
// is a fault a probe of --export-csv and --import-unit-files found, set up as it was found, and
// the outcome that holds now: the exit status, what standard error says, and which files stay as
// they were, byte for byte.
#include "archive_e2e.h"
#include "tests/archive/plain_db.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace valdex::e2e {
namespace {

namespace fs = std::filesystem;

// Everything in a folder and below, path by path: each entry's kind and what it holds.
using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot SnapshotOf(const std::string& folder) {
    FolderSnapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        std::string& held = snapshot[entry.path().lexically_relative(folder).string()];
        switch (status.type()) {
        case fs::file_type::symlink:
            held = "link to " + fs::read_symlink(entry.path()).string();
            break;
        case fs::file_type::regular:
            held = "file " + std::to_string(static_cast<unsigned>(status.permissions())) + ": " +
                   ReadFile(entry.path().string());
            break;
        case fs::file_type::directory:
            held = "folder";
            break;
        case fs::file_type::fifo:
            held = "fifo";
            break;
        case fs::file_type::character:
            held = "character device";
            break;
        default:
            held = "other";
        }
    }
    return snapshot;
}

// 11 April 2006 12:30 in the machine's zone, which valdex4 reads a unit file's time in too.
std::time_t WrittenAt() {
    std::tm fields{};
    fields.tm_year = 2006 - 1900;
    fields.tm_mon = 3;
    fields.tm_mday = 11;
    fields.tm_hour = 12;
    fields.tm_min = 30;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

// Three hours of unit a on 11 April 2006, day 100 of its year.
const std::string kThreeHours = "D\r\nUNIT a H=003\r\n"
                                "100\t09:00\t005\r\n100\t10:00\t006\r\n100\t11:00\t007\r\n";
const std::string kThreeRows = std::string(kCsvHeader) +
                               ",a,2006-04-11,9,5,,2006-04-11T09:00+00:00\r\n"
                               ",a,2006-04-11,10,6,,2006-04-11T10:00+00:00\r\n"
                               ",a,2006-04-11,11,7,,2006-04-11T11:00+00:00\r\n";

class ArchiveDoorsE2eTest : public ::testing::Test, protected CollectedFolder {
  protected:
    ProcessResult run(std::vector<std::string> args) {
        ProcessResult result = RunProcess(Valdex4Spec(folder.path(), std::move(args)), kRunLimit);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    // A unit file as a collection on 11 April 2006 at 12:30 left it.
    void writeUnitFile(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteFile(folder.File(name), text));
        const timespec times[2] = {{WrittenAt(), 0}, {WrittenAt(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.File(name).c_str(), times, 0), 0);
    }

    // counts.sqlite with unit a's three hours, brought in from its unit file.
    void archiveThreeHours() {
        writeUnitFile("a.txt", kThreeHours);
        const ProcessResult imported = run({"--import-unit-files"});
        ASSERT_EQ(imported.exitCode, 0) << imported.stderrText;
        const ProcessResult exported = exportCsv();
        ASSERT_EQ(exported.stdoutText, kThreeRows) << exported.stderrText;
    }

    // A refusal: status 6 and one line on standard error, the program's name and the reason.
    static void expectRefused(const ProcessResult& result, const std::string& reason) {
        EXPECT_EQ(result.exitCode, 6);
        EXPECT_EQ(result.stderrText, "valdex4: " + reason + "\n");
        EXPECT_EQ(result.stdoutText, "");
    }
};

// --export-csv FILE wrote wherever the path led and ended with status 0: a device node became
// a regular file of mode 0666, a dangling link's target was created, a FIFO was replaced, and
// `--export-csv counts.sqlite` replaced the archive, its whole history, with the CSV. Now only a
// new file or a regular file that is none of the program's own is written; anything else is
// refused with the reason and stays as it was.
struct ExportTargetRow {
    const char* name;
    // Puts what is in the way in place in the folder; returns the FILE to export to.
    std::string (*prepare)(const std::string& folder);
    // The reason, after the FILE given.
    const char* reason;
    bool needsRoot = false;
};

std::string OwnFile(const char* name) {
    return std::string(": is the program's own file ") + name + ", not an export's";
}

const std::string kOwnArchive = OwnFile("counts.sqlite");
const std::string kOwnSettings = OwnFile("valdex4.ini");
const std::string kOwnUnitFile = OwnFile("a.txt");
const std::string kOwnErrorFile = OwnFile("error.txt");
const std::string kOwnLog = OwnFile("log.all");
const std::string kOwnJournal = OwnFile("counts.sqlite-journal");

const ExportTargetRow kExportTargets[] = {
    {"DeviceNode",
     [](const std::string& folder) {
         // The device /dev/null is, under another name.
         EXPECT_EQ(::mknod((folder + "/node").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
         return std::string("node");
     },
     ": is not a regular file", true},
    {"DanglingLink",
     [](const std::string& folder) {
         fs::create_symlink("elsewhere/planted.csv", folder + "/hours.csv");
         return std::string("hours.csv");
     },
     ": is a symbolic link"},
    {"LinkToAFile",
     [](const std::string& folder) {
         WriteFile(folder + "/kept.csv", "kept\r\n");
         fs::create_symlink("kept.csv", folder + "/hours.csv");
         return std::string("hours.csv");
     },
     ": is a symbolic link"},
    {"Fifo",
     [](const std::string& folder) {
         EXPECT_EQ(::mkfifo((folder + "/hours.csv").c_str(), 0644), 0);
         return std::string("hours.csv");
     },
     ": is not a regular file"},
    {"Folder",
     [](const std::string& folder) {
         fs::create_directory(folder + "/hours.csv");
         return std::string("hours.csv");
     },
     ": is not a regular file"},
    {"TheArchive", [](const std::string&) { return std::string("counts.sqlite"); },
     kOwnArchive.c_str()},
    {"TheArchiveThroughDot", [](const std::string&) { return std::string("./counts.sqlite"); },
     kOwnArchive.c_str()},
    {"TheArchiveByAbsolutePath",
     [](const std::string& folder) { return folder + "/counts.sqlite"; }, kOwnArchive.c_str()},
    {"HardLinkToTheArchive",
     [](const std::string& folder) {
         fs::create_hard_link(folder + "/counts.sqlite", folder + "/hours.csv");
         return std::string("hours.csv");
     },
     kOwnArchive.c_str()},
    {"JournalNotThereYet", [](const std::string&) { return std::string("counts.sqlite-journal"); },
     kOwnJournal.c_str()},
    {"Settings",
     [](const std::string& folder) {
         WriteValdex4Ini(folder, "/dev/ttyS0");
         return std::string("valdex4.ini");
     },
     kOwnSettings.c_str()},
    {"UnitFile", [](const std::string&) { return std::string("a.txt"); }, kOwnUnitFile.c_str()},
    {"ErrorFileNotThereYet", [](const std::string&) { return std::string("error.txt"); },
     kOwnErrorFile.c_str()},
    {"ActivityLog",
     [](const std::string& folder) {
         WriteFile(folder + "/log.all", "the log\r\n");
         return std::string("log.all");
     },
     kOwnLog.c_str()},
};

class ExportTargetE2eTest : public ArchiveDoorsE2eTest,
                            public ::testing::WithParamInterface<ExportTargetRow> {};

TEST_P(ExportTargetE2eTest, IsRefusedWithTheReasonAndEveryFileStaysAsItWas) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a device node";
    archiveThreeHours();
    const std::string target = GetParam().prepare(folder.path());
    const FolderSnapshot before = SnapshotOf(folder.path());

    expectRefused(run({"--export-csv", target}), target + GetParam().reason);
    EXPECT_EQ(SnapshotOf(folder.path()), before);
    EXPECT_FALSE(FileExists(folder.File("elsewhere")));
    EXPECT_EQ(exportCsv().stdoutText, kThreeRows);
}

INSTANTIATE_TEST_SUITE_P(Targets, ExportTargetE2eTest, ::testing::ValuesIn(kExportTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveDoorsE2eTest, ExportStillWritesStandardOutputANewFileAndAnOldExport) {
    archiveThreeHours();
    const ProcessResult toOutput = exportCsv();
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.stderrText;
    EXPECT_EQ(toOutput.stdoutText, kThreeRows);

    for (int time = 0; time < 2; ++time) {
        const ProcessResult toFile = run({"--export-csv", "hours.csv"});
        EXPECT_EQ(toFile.exitCode, 0) << toFile.stderrText;
        EXPECT_EQ(toFile.stderrText, "valdex4: 3 hours exported to hours.csv\n");
        EXPECT_EQ(file("hours.csv"), kThreeRows);
    }
}

// --export-csv opened the archive for writing and brought its schema up to date: beside a run
// holding the write lock it failed after 5 seconds with "database is locked", and on an archive
// it may not write with "is read-only". An export only reads.
TEST_F(ArchiveDoorsE2eTest, ExportReadsBesideARunThatHoldsTheWriteLock) {
    archiveThreeHours();
    const std::string archiveBefore = file("counts.sqlite");
    ProcessResult exported;
    {
        test::PlainDb run(folder.File("counts.sqlite"));
        run.exec("BEGIN IMMEDIATE");
        run.exec("UPDATE hours SET count = 99");
        exported = exportCsv();
        run.exec("ROLLBACK");
    }
    EXPECT_EQ(exported.exitCode, 0) << exported.stderrText;
    EXPECT_EQ(exported.stdoutText, kThreeRows);
    EXPECT_LT(exported.wallTime, milliseconds(4000));
    EXPECT_EQ(file("counts.sqlite"), archiveBefore);
}

TEST_F(ArchiveDoorsE2eTest, ExportReadsAnArchiveItMayNotWrite) {
    archiveThreeHours();
    const std::string archive = folder.File("counts.sqlite");
    const std::string archiveBefore = file("counts.sqlite");
    // File modes do not stop root: a read-only mount of the file stops everyone.
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    const bool mounted = ::geteuid() == 0;
    if (mounted) {
        ASSERT_EQ(::mount(archive.c_str(), archive.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(
            ::mount(nullptr, archive.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
            0);
    }
    const ProcessResult exported = exportCsv();
    if (mounted)
        ::umount(archive.c_str());
    EXPECT_EQ(exported.exitCode, 0) << exported.stderrText;
    EXPECT_EQ(exported.stdoutText, kThreeRows);
    EXPECT_EQ(file("counts.sqlite"), archiveBefore);
}

// counts.sqlite as a symbolic link made the archive's commands create or open the database at
// the link's target. The link is refused as the run refuses one in place of its files.
struct ArchiveLinkRow {
    const char* name;
    std::vector<std::string> command;
    bool targetExists; // else the link dangles
};

const ArchiveLinkRow kArchiveLinks[] = {
    {"ExportThroughALinkToAnArchive", {"--export-csv", "-"}, true},
    {"ImportThroughALinkToAnArchive", {"--import-unit-files"}, true},
    {"ImportThroughADanglingLink", {"--import-unit-files"}, false},
    {"ExportThroughADanglingLink", {"--export-csv", "-"}, false},
};

class ArchiveLinkE2eTest : public ArchiveDoorsE2eTest,
                           public ::testing::WithParamInterface<ArchiveLinkRow> {};

TEST_P(ArchiveLinkE2eTest, IsRefusedAndWhatItPointsToStaysAsItWas) {
    archiveThreeHours();
    ScratchFolder elsewhere;
    const std::string real = elsewhere.File("real.sqlite");
    if (GetParam().targetExists)
        fs::rename(folder.File("counts.sqlite"), real);
    else
        fs::remove(folder.File("counts.sqlite"));
    fs::create_symlink(real, folder.File("counts.sqlite"));
    const FolderSnapshot before = SnapshotOf(folder.path());
    const FolderSnapshot elsewhereBefore = SnapshotOf(elsewhere.path());

    expectRefused(run(GetParam().command), "counts.sqlite: is a symbolic link");
    EXPECT_EQ(SnapshotOf(folder.path()), before);
    EXPECT_EQ(SnapshotOf(elsewhere.path()), elsewhereBefore);
}

INSTANTIATE_TEST_SUITE_P(Commands, ArchiveLinkE2eTest, ::testing::ValuesIn(kArchiveLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// --import-unit-files followed links and waited on FIFOs: a FIFO a.txt hung it, and a link
// b.txt to a secret file stored the secret word for word in the dumps table as "imported raw",
// with status 0. Neither is opened or followed now; the other files still come in, and the
// status says not everything did.
TEST_F(ArchiveDoorsE2eTest, ImportRefusesLinksAndFifosWithoutWaiting) {
    ScratchFolder elsewhere;
    const std::string secret = "D\r\nUNIT b H=001\r\nthe secret word\r\nEND>";
    ASSERT_TRUE(WriteFile(elsewhere.File("secret.txt"), secret));
    ASSERT_EQ(::mkfifo(folder.File("a.txt").c_str(), 0644), 0);
    fs::create_symlink(elsewhere.File("secret.txt"), folder.File("b.txt"));
    writeUnitFile("c.txt", kThreeHours);

    const ProcessResult imported = run({"--import-unit-files"});
    EXPECT_EQ(imported.exitCode, 6);
    EXPECT_EQ(imported.stderrText, "valdex4: a.txt: is not a regular file\n"
                                   "valdex4: b.txt: is a symbolic link\n"
                                   "valdex4: 3 hours of 1 unit files imported into "
                                   "counts.sqlite\n");
    EXPECT_LT(imported.wallTime, milliseconds(10000));
    EXPECT_EQ(ReadFile(elsewhere.File("secret.txt")), secret);

    test::PlainDb db(folder.File("counts.sqlite"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT group_concat(unit || ':' || result) FROM run_units").toString(),
              "c:imported");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM hours").toInt(), 3);
}

// Importing over a collected archive damaged it: the hours a collection archived lost their
// zero-filled and gap-filled flags, all became unsent again so rows without flags overwrote the
// central ones, and an hour standing twice in one file kept its last count silently and was
// counted twice. Now an hour already archived keeps its row, flags and sent state, only new
// hours are added (unsent), a differing count is reported and left out, and an hour twice in the
// file is reported and counted once.
TEST_F(ArchiveDoorsE2eTest, ImportOverACollectedArchiveAddsOnlyNewHours) {
    // Unit a holds 3 hours where 5 passed, its second a power outage: the repair zero-fills
    // the outage and gap-fills the missing hours.
    collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7 power-out=2\n",
            {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:07"}});
    const std::string archive = folder.File("counts.sqlite");
    const char* const kRows =
        "SELECT group_concat(row, ' ') FROM (SELECT hour || ':' || count || ':' || zero_filled"
        " || merged || gap_filled || ':' || run_id || ':' || sent AS row FROM hours"
        " ORDER BY start)";
    std::string rowsBefore;
    int flaggedHour = 0;
    {
        test::PlainDb db(archive);
        db.exec("UPDATE hours SET sent = 1"); // forwarded to the central archive
        rowsBefore = db.scalar(kRows).toString().toStdString();
        ASSERT_EQ(db.scalar("SELECT COUNT(*) FROM hours WHERE zero_filled = 1").toInt(), 1)
            << rowsBefore;
        ASSERT_GE(db.scalar("SELECT COUNT(*) FROM hours WHERE gap_filled = 1").toInt(), 1)
            << rowsBefore;
        flaggedHour = db.scalar("SELECT hour FROM hours WHERE zero_filled = 1").toInt();
    }
    const std::string collected = file("a.txt");
    const std::size_t hourLines = UnitFileHours(collected, 2006).size();
    ASSERT_GE(hourLines, 5u) << collected;
    ASSERT_GT(flaggedHour, 5);

    // The file as it was, but for the outage's hour with a count of 9, and an hour before them
    // all that stands twice.
    std::string edited = collected.substr(0, 17) + "100\t05:00\t004\r\n100\t05:00\t008\r\n";
    char outage[16];
    std::snprintf(outage, sizeof outage, "100\t%02d:00\t", flaggedHour);
    std::istringstream lines(collected.substr(17));
    int outageLine = 0;
    std::string text;
    for (int line = 5; std::getline(lines, text); ++line) {
        if (text.rfind(outage, 0) == 0) {
            text = std::string(outage) + "009\r";
            outageLine = line;
        }
        edited += text + "\n";
    }
    ASSERT_NE(outageLine, 0) << collected;
    writeUnitFile("a.txt", edited);

    const ProcessResult imported = run({"--import-unit-files"});
    EXPECT_EQ(imported.exitCode, 6);
    const std::string outageStart = "2006-04-11T" + std::string(outage + 4, 5);
    EXPECT_EQ(imported.stderrText,
              "valdex4: a.txt: line 4: day 100 05:00 stands on line 3 already; counted once, "
              "with line 3's count 4, not 8\n"
              "valdex4: a.txt: line " +
                  std::to_string(outageLine) + ": the hour " + outageStart +
                  "+00:00 is archived with the count 0; the file's 9 is left out\n"
                  "valdex4: 1 hours of 1 unit files imported into counts.sqlite; " +
                  std::to_string(hourLines - 1) +
                  " hours were archived already and stay as they were\n");

    test::PlainDb db(archive);
    const std::string importRun = db.scalar("SELECT MAX(id) FROM runs").toString().toStdString();
    EXPECT_EQ(db.scalar(kRows).toString().toStdString(),
              "5:4:000:" + importRun + ":0 " + rowsBefore);
}

// A STORE= value beginning with =, +, - or @ opened a CSV field as it was, and quoting does not
// stop a spreadsheet from running it; the export did not check STORE= unless hours were
// forwarded. Now such a field begins with an apostrophe, and a name the central archive would
// refuse fails the export.
struct StoreRow {
    const char* name;
    const char* store;
    // The first hour row's store field; or, with status 6, the reason.
    std::string field;
    int status;
};

const StoreRow kStores[] = {
    {"Formula", "=HYPERLINK(\"http://x.example/\",\"Shop\")",
     "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"Shop\"\")\"", 0},
    {"Plus", "+1", "'+1", 0},
    {"Minus", "-2+3", "'-2+3", 0},
    {"At", "@SUM(A1:A9)", "'@SUM(A1:A9)", 0},
    {"Plain", "Shop 12", "Shop 12", 0},
    {"RightToLeftOverride",
     "Shop \xe2\x80\xae"
     "21",
     "STORE has an invisible format character, U+202E, which can change how the text around it "
     "shows",
     6},
    {"TooLong", "Northgate Shopping Centre, main entrance by the car park, level minus two",
     "STORE is longer than 64 characters", 6},
};

class StoreE2eTest : public ArchiveDoorsE2eTest, public ::testing::WithParamInterface<StoreRow> {};

TEST_P(StoreE2eTest, FormulaLikeNamesBecomeTextAndRefusedNamesFailTheExport) {
    archiveThreeHours();
    ASSERT_TRUE(WriteValdex4Ini(folder.path(), "/dev/ttyS0", {{"STORE", GetParam().store}}));
    const FolderSnapshot before = SnapshotOf(folder.path());

    const ProcessResult exported = run({"--export-csv", "hours.csv"});
    if (GetParam().status != 0) {
        expectRefused(exported, GetParam().field);
        EXPECT_EQ(SnapshotOf(folder.path()), before);
        return;
    }
    EXPECT_EQ(exported.exitCode, 0) << exported.stderrText;
    const std::string csv = file("hours.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n", std::string(kCsvHeader).size()) + 2),
              std::string(kCsvHeader) + GetParam().field +
                  ",a,2006-04-11,9,5,,2006-04-11T09:00+00:00\r\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreE2eTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
