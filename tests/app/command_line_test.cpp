/*
 * Checks how the program reads its command line, first inside the test process and then by running
 * the program. The table tests pass a row's words through SplitCommandLine or
 * ParseProgramArguments and compare the result with the row; a refused line is judged by a phrase
 * its reason must contain. The last two tests start a copy of the program through ChildProcess and
 * judge it by its exit status, its standard error and the files it leaves. They configure a port
 * that does not exist, so a run that gets into its folder ends with 4, while an unusable folder
 * gives 7.
 */
#include "app/program_arguments.h"
#include "child_process.h"
#include "collector/command_line.h"
#include "tests/support/config_file_text.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct SplitRow {
    // Becomes the end of the test's name, so GoogleTest wants it unique within the suite and made
    // of letters, digits and underscores.
    const char* name;
    const char* line;
    bool manualMode;
    bool rawDump;
    bool quitAfterRun;
};

// Has no members of its own; it is here to give TEST_P its fixture and GetParam the type of a row.
class SplitCommandLineTest : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitCommandLineTest, TellsTheModeAndWhatTheSecondWordAsks) {
    const SplitRow& row = GetParam();
    const valdex::CommandLineSplit split = valdex::SplitCommandLine(row.line);
    EXPECT_EQ(split.manualMode, row.manualMode);
    EXPECT_EQ(split.options.rawDump, row.rawDump);
    EXPECT_EQ(split.options.quitAfterRun, row.quitAfterRun);
}

// The rows pin down three rules. A second word makes the run quit at its end, whatever the word
// is. The raw dump needs that word to be exactly "2": "x 2 y" asks for it, "x 20" does not. Manual
// mode depends on what follows the first space: "x" alone is automatic, but "x" with spaces after
// it leaves nothing behind them and is manual, like the empty line.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitCommandLineTest,
    testing::Values(SplitRow{"NoLine", "", true, false, false},
                    // One word without a space: automatic mode, yet no second word to quit by.
                    SplitRow{"OneWord", "x", false, false, false},
                    SplitRow{"OneWordThenSpaces", "x   ", true, false, false},
                    SplitRow{"TwoWords", "x 2", false, true, true},
                    SplitRow{"ThreeWords", "x y z", false, false, true},
                    SplitRow{"SpacesAroundSecondWord", "x   y  ", false, false, true},
                    SplitRow{"SecondWordTwoAmongOthers", "x 2 y", false, true, true},
                    SplitRow{"SecondWordStartingWithTwo", "x 20", false, false, true},
                    // A leading space takes no word: the line stays as it is.
                    SplitRow{"LeadingSpace", " x", false, false, false},
                    // Only a space separates words; a tab does not.
                    SplitRow{"TabIsNoSeparator", "x\t2", false, false, false}),
    [](const testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

using valdex::ProgramRequest;

// The arguments after the program's name, read as the program reads them.
valdex::ProgramArguments Parse(const std::vector<const char*>& afterName) {
    // The parser gets the whole list with the program's name in front, as Qt's command-line parser
    // expects. With no words given, the name is the entire list.
    QStringList arguments{"valdex4"};
    for (const char* argument : afterName)
        arguments.append(argument);
    return valdex::ParseProgramArguments(arguments);
}

struct ArgumentsRow {
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    // Decides which of the next two fields matters; the other one is an empty string.
    ProgramRequest request;
    const char* commandLine; // Run: the line the window gets
    const char* refused;     // Refuse: what the reason names
};

class ProgramArgumentsTest : public testing::TestWithParam<ArgumentsRow> {};

TEST_P(ProgramArgumentsTest, OptionsAreAnsweredAndWordsPassThrough) {
    const ArgumentsRow& row = GetParam();
    const valdex::ProgramArguments parsed = Parse(row.arguments);

    // Compared for each kind of request, so help, version and refused rows also check that no line
    // is passed on, even when words were given, as in HelpAfterWords.
    EXPECT_EQ(parsed.request, row.request);
    EXPECT_EQ(parsed.commandLine, row.commandLine);
    // A Refuse row must fill in its phrase: an empty one is found in any text, and the check would
    // pass whatever the reason said.
    if (row.request == ProgramRequest::Refuse) {
        EXPECT_NE(parsed.reason.find(row.refused), std::string::npos) << parsed.reason;
        // The reason has to fit on one line.
        EXPECT_EQ(parsed.reason.find('\n'), std::string::npos);
    }
}

// Words are joined with one space: "run" and " 2 " become "run", two spaces, "2" and a space. A
// dash makes an option of what follows it, so "-1" is refused as the unknown option '1', while a
// lone "-" is a word. After "--" the rest are words, whatever they begin with. An unknown option
// wins over help given on the same line.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramArgumentsTest,
    testing::Values(
        ArgumentsRow{"NoWords", {}, ProgramRequest::Run, "", ""},
        ArgumentsRow{"TwoWords", {"run", "1"}, ProgramRequest::Run, "run 1", ""},
        // The words reach the window's split as they were given, spaces and all.
        ArgumentsRow{"WordsKeepTheirSpaces", {"run", " 2 "}, ProgramRequest::Run, "run  2 ", ""},
        ArgumentsRow{"LoneDashIsAWord", {"x", "-"}, ProgramRequest::Run, "x -", ""},
        ArgumentsRow{
            "DashWordsAfterDoubleDash", {"--", "-x", "2"}, ProgramRequest::Run, "-x 2", ""},
        ArgumentsRow{"ShortHelp", {"-h"}, ProgramRequest::ShowHelp, "", ""},
        ArgumentsRow{"LongHelp", {"--help"}, ProgramRequest::ShowHelp, "", ""},
        ArgumentsRow{"HelpAfterWords", {"run", "1", "--help"}, ProgramRequest::ShowHelp, "", ""},
        ArgumentsRow{"ShortVersion", {"-v"}, ProgramRequest::ShowVersion, "", ""},
        ArgumentsRow{"LongVersion", {"--version"}, ProgramRequest::ShowVersion, "", ""},
        // A mistyped option never becomes a word, wherever it stands.
        ArgumentsRow{"UnknownLong", {"--bogus"}, ProgramRequest::Refuse, "", "bogus"},
        ArgumentsRow{"UnknownShort", {"-x"}, ProgramRequest::Refuse, "", "'x'"},
        ArgumentsRow{
            "UnknownAmongWords", {"run", "--bogus", "1"}, ProgramRequest::Refuse, "", "bogus"},
        ArgumentsRow{"DashNumber", {"run", "-1"}, ProgramRequest::Refuse, "", "'1'"},
        ArgumentsRow{"UnknownBesideHelp", {"-h", "--bogus"}, ProgramRequest::Refuse, "", "bogus"},
        ArgumentsRow{"ValueOnVersion", {"--version=2"}, ProgramRequest::Refuse, "", "version"},
        // Qt's own help option is not one of the program's.
        ArgumentsRow{"QtHelpAll", {"--help-all"}, ProgramRequest::Refuse, "", "help-all"}),
    [](const testing::TestParamInfo<ArgumentsRow>& info) { return std::string(info.param.name); });

// The words are split once, as the program reads them: the run and the window take what they ask
// for from the arguments rather than splitting the line again.
TEST(ProgramArgumentsWordsTest, AreSplitIntoManualModeOrTheRunsOptions) {
    // No arguments give the empty line, which is manual mode, as in the NoLine row above.
    const valdex::ProgramArguments none = Parse({});
    EXPECT_TRUE(none.words.manualMode);

    // The joined line is "run 2": its second word is "2", so the raw dump and quitting are both
    // asked for, as in the TwoWords row.
    const valdex::ProgramArguments raw = Parse({"run", "2"});
    EXPECT_FALSE(raw.words.manualMode);
    EXPECT_TRUE(raw.words.options.rawDump);
    EXPECT_TRUE(raw.words.options.quitAfterRun);
}

// The archive's commands: what they ask for, and the command lines refused before any file is
// touched.
struct ArchiveCommandRow {
    const char* name;
    std::vector<const char*> arguments;
    ProgramRequest request;
    // This and the next three fields are compared for accepted rows; Refuse rows leave them empty
    // or 0.
    const char* csvPath;
    const char* fromDate;
    const char* toDate;
    // 0 where no unit was asked for, else the letter itself.
    char unit;
    const char* refused; // Refuse: what the reason names
};

class ArchiveCommandArgumentsTest : public testing::TestWithParam<ArchiveCommandRow> {};

TEST_P(ArchiveCommandArgumentsTest, ExportFiltersAndImportAreReadOrRefused) {
    const ArchiveCommandRow& row = GetParam();
    const valdex::ProgramArguments parsed = Parse(row.arguments);

    // The reason is printed with a mismatch, so a line refused by surprise tells why.
    EXPECT_EQ(parsed.request, row.request) << parsed.reason;
    // A refused line ends the test here: what the parser left in the path and the filter is of no
    // interest then.
    if (row.request == ProgramRequest::Refuse) {
        EXPECT_NE(parsed.reason.find(row.refused), std::string::npos) << parsed.reason;
        return;
    }
    EXPECT_EQ(parsed.csvPath, row.csvPath);
    EXPECT_EQ(parsed.filter.fromDate, row.fromDate);
    EXPECT_EQ(parsed.filter.toDate, row.toDate);
    EXPECT_EQ(parsed.filter.unit, row.unit);
}

// The range expected when --from and --to are not given, also for import and report. Written this
// way, the two dates sort as text before and after the other days of four-digit years, so the
// range shuts nothing out.
constexpr const char* kFirstDate = "0000-01-01";
constexpr const char* kLastDate = "9999-12-31";

// Accepted rows come first and use both spellings, "--from X" and "--to=X". Dates are checked
// against the calendar: 2024-02-29 is a leap day and passes, 2023-02-29 does not exist and is
// refused, and 2024-2-3 lacks its zeros. Unit "p" passes and "q" is refused. Filters belong to the
// export, so they are refused alone or beside --report. An option given twice is refused even with
// the same value or in two spellings, as in SameUnitTwice.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArchiveCommandArgumentsTest,
    testing::Values(
        ArchiveCommandRow{"ExportAll",
                          {"--export-csv", "out.csv"},
                          ProgramRequest::ExportCsv,
                          "out.csv",
                          kFirstDate,
                          kLastDate,
                          0,
                          ""},
        ArchiveCommandRow{"ExportToStandardOutput",
                          {"--export-csv", "-"},
                          ProgramRequest::ExportCsv,
                          "-",
                          kFirstDate,
                          kLastDate,
                          0,
                          ""},
        ArchiveCommandRow{
            "ExportFiltered",
            {"--export-csv=o.csv", "--from", "2024-02-28", "--to=2024-02-29", "--unit", "p"},
            ProgramRequest::ExportCsv,
            "o.csv",
            "2024-02-28",
            "2024-02-29",
            'p',
            ""},
        ArchiveCommandRow{"Import",
                          {"--import-unit-files"},
                          ProgramRequest::ImportUnitFiles,
                          "",
                          kFirstDate,
                          kLastDate,
                          0,
                          ""},
        ArchiveCommandRow{
            "Report", {"--report"}, ProgramRequest::ShowReports, "", kFirstDate, kLastDate, 0, ""},
        ArchiveCommandRow{"ReportWithWords",
                          {"--report", "run", "1"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "no words"},
        ArchiveCommandRow{"ReportAndExport",
                          {"--report", "--export-csv", "o"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "give one"},
        ArchiveCommandRow{"FilterWithReport",
                          {"--report", "--unit", "a"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--export-csv"},
        ArchiveCommandRow{"ExportWithoutFile",
                          {"--export-csv"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "export-csv"},
        ArchiveCommandRow{"ExportEmptyFile",
                          {"--export-csv", ""},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "file name"},
        ArchiveCommandRow{"NoSuchDay",
                          {"--export-csv", "o", "--from", "2023-02-29"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "'2023-02-29'"},
        ArchiveCommandRow{"ShortDate",
                          {"--export-csv", "o", "--to", "2024-2-3"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--to needs a date"},
        ArchiveCommandRow{"RangeBackwards",
                          {"--export-csv", "o", "--from", "2024-03-02", "--to", "2024-03-01"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "is after"},
        ArchiveCommandRow{"UnitBeyondP",
                          {"--export-csv", "o", "--unit", "q"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "'q'"},
        ArchiveCommandRow{"UnitOfTwoLetters",
                          {"--export-csv", "o", "--unit", "ab"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "'ab'"},
        ArchiveCommandRow{"FilterWithoutExport",
                          {"--unit", "a"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--export-csv"},
        ArchiveCommandRow{"ExportWithWords",
                          {"--export-csv", "o", "run", "1"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "no words"},
        ArchiveCommandRow{"ImportWithWords",
                          {"run", "--import-unit-files"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "no words"},
        // Qt would keep the last value; the first would be dropped unseen.
        ArchiveCommandRow{"UnitTwice",
                          {"--export-csv", "o", "--unit", "a", "--unit", "b"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--unit may be given only once"},
        ArchiveCommandRow{"SameUnitTwice",
                          {"--export-csv", "o", "--unit=a", "--unit", "a"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--unit may be given only once"},
        ArchiveCommandRow{"FromTwice",
                          {"--export-csv", "o", "--from", "2024-01-01", "--from", "2024-02-01"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--from may be given only once"},
        ArchiveCommandRow{"ToTwice",
                          {"--to=2024-01-01", "--export-csv", "o", "--to", "2024-02-01"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--to may be given only once"},
        ArchiveCommandRow{"ExportTwice",
                          {"--export-csv", "a.csv", "--export-csv=b.csv"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "--export-csv may be given only once"},
        ArchiveCommandRow{"BothCommands",
                          {"--export-csv", "o", "--import-unit-files"},
                          ProgramRequest::Refuse,
                          "",
                          "",
                          "",
                          0,
                          "give one"}),
    [](const testing::TestParamInfo<ArchiveCommandRow>& info) {
        // The row's name closes the full test name, as in
        // Rows/ArchiveCommandArgumentsTest.ExportFiltersAndImportAreReadOrRefused/UnitTwice, so
        // one row can be picked with --gtest_filter.
        return std::string(info.param.name);
    });

// --folder, read with the other arguments. --help, --version and a refused command line take no
// folder: they never depend on one.
struct FolderRow {
    const char* name;
    std::vector<const char*> arguments;
    ProgramRequest request;
    // Empty when no folder is expected, even if the arguments name one.
    const char* folder;
    const char* commandLine; // Run: the line the window gets
    const char* refused;     // Refuse: what the reason names
};

class FolderArgumentsTest : public testing::TestWithParam<FolderRow> {};

TEST_P(FolderArgumentsTest, TheFolderGoesWithEveryRequestThatWorksInOne) {
    const FolderRow& row = GetParam();
    const valdex::ProgramArguments parsed = Parse(row.arguments);

    EXPECT_EQ(parsed.request, row.request) << parsed.reason;
    // Compared for each row, help and refusals included: HelpNeedsNone passes /nonexistent and
    // still expects an empty folder.
    EXPECT_EQ(parsed.folder, row.folder);
    EXPECT_EQ(parsed.commandLine, row.commandLine);
    if (row.request == ProgramRequest::Refuse) {
        EXPECT_NE(parsed.reason.find(row.refused), std::string::npos) << parsed.reason;
    }
}

// The folder may stand before or after the command and is not counted among the words: "--folder
// /var/lib/valdex run 1" leaves "run 1". After "--" it loses its meaning and the line becomes
// "--folder x". An empty name, no name at all, and a second --folder, even with the same value,
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, FolderArgumentsTest,
    testing::Values(
        FolderRow{"WithWords",
                  {"--folder", "/var/lib/valdex", "run", "1"},
                  ProgramRequest::Run,
                  "/var/lib/valdex",
                  "run 1",
                  ""},
        FolderRow{"Alone", {"--folder=data"}, ProgramRequest::Run, "data", "", ""},
        FolderRow{
            "WithReport", {"--report", "--folder", "d"}, ProgramRequest::ShowReports, "d", "", ""},
        FolderRow{"WithExport",
                  {"--folder", "d", "--export-csv", "-"},
                  ProgramRequest::ExportCsv,
                  "d",
                  "",
                  ""},
        FolderRow{"WithImport",
                  {"--import-unit-files", "--folder", "d"},
                  ProgramRequest::ImportUnitFiles,
                  "d",
                  "",
                  ""},
        FolderRow{"HelpNeedsNone",
                  {"--folder", "/nonexistent", "--help"},
                  ProgramRequest::ShowHelp,
                  "",
                  "",
                  ""},
        FolderRow{"AWordAfterDoubleDash",
                  {"--", "--folder", "x"},
                  ProgramRequest::Run,
                  "",
                  "--folder x",
                  ""},
        FolderRow{"Empty", {"--folder", ""}, ProgramRequest::Refuse, "", "", "name of a folder"},
        FolderRow{"WithoutValue", {"--folder"}, ProgramRequest::Refuse, "", "", "folder"},
        FolderRow{"Twice",
                  {"--folder", "a", "--folder", "a"},
                  ProgramRequest::Refuse,
                  "",
                  "",
                  "--folder may be given only once"}),
    [](const testing::TestParamInfo<FolderRow>& info) { return std::string(info.param.name); });

// The program itself, from a copy under a name of its own so that it closes no real copy. As
// root it runs without its capabilities, so that a folder's permissions hold for it as for an
// operator.
class FolderProgramTest : public testing::Test {
  protected:
    // The process id keeps the names apart when several test processes run at once. The name is
    // built from m_dir, which must therefore be constructed first.
    FolderProgramTest() : m_program(m_dir.path() + "/vdxfolder" + std::to_string(::getpid())) {
        valdex::test::CopyExecutable(VALDEX4_PATH, m_program);
    }

    std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

    // The exit status of the program run with these arguments, or -1 when it did not end
    // normally; its standard error goes to the file "stderr".
    int run(const std::vector<std::string>& arguments) const {
        // Holds what follows the program's name, as ChildProcess puts the name in front itself.
        std::vector<std::string> argv;
        std::string program = m_program;
        // Root's capabilities override permission bits, so a closed folder would open for it and
        // the "no access" rows would fail. setpriv gives them up and then executes the program in
        // its own place, so the exit status that comes back is still the program's. Its arguments
        // must stand before the program's own.
        if (::geteuid() == 0) {
            program = "/usr/bin/setpriv";
            argv = {"--inh-caps=-all", "--bounding-set=-all", m_program};
        }
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The child starts in the temporary folder, not in the one given with --folder, so a file
        // written to the wrong place shows up there. Both output files are emptied at each start,
        // so "stderr" holds the latest run alone.
        valdex::test::ChildProcess child(program, argv, m_dir.path(), path("stdout"),
                                         path("stderr"));
        int status = 0;
        // On a timeout the function returns with the child still running, and the child's
        // destructor kills it. The exit status has a meaning only if WIFEXITED holds, so an end by
        // a signal gives -1 too.
        if (!child.waitForExit(30000, status) || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Must stay declared before m_program: members are initialised in this order, and m_program's
    // initialiser reads m_dir.
    valdex::test::ScopedWorkDir m_dir;
    std::string m_program;
};

TEST_F(FolderProgramTest, ItWorksInTheFolderOrEndsWithTheReasonBeforeTouchingAFile) {
    const struct {
        const char* name;
        const char* folder;
        int status;
        // A std::string and not a literal, because the expected messages contain paths known only
        // when the test runs.
        std::string said; // on standard error
    } rows[] = {
        {"good folder", "data", 4, ": Failed to Open Port: /nonexistent-folder-test"},
        {"missing", "absent", 7,
         "valdex4: --folder " + path("absent") + ": No such file or directory"},
        {"not a folder", "plain.txt", 7,
         "valdex4: --folder " + path("plain.txt") + ": Not a directory"},
        {"no access", "closed", 7, "valdex4: --folder " + path("closed") + ": Permission denied\n"},
        // A folder its group may enter names the group, as joining it is the way in.
        {"no access but for its group", "group", 7,
         "valdex4: --folder " + path("group") + ": Permission denied (it is open to the group "},
    };
    // "absent" is in the table but is not created, which is what its row tests.
    std::filesystem::create_directory(path("data"));
    // The port's odd name comes back in the error message, which proves that the settings were
    // read from the folder given and not from the one the program was started in.
    valdex::test::WriteTextFile(
        path("data/valdex4.ini"),
        valdex::test::ConfigFileText({{"PORT", "/nonexistent-folder-test"}}));
    // Below, "closed" gets no permissions at all, and "group" gets them for its group alone. The
    // owner is held to the owner's bits, which are 0 there, so the program is denied even when its
    // user belongs to that group. The mode of "group" is set with chmod because mkdir would take
    // the umask's bits away from it.
    valdex::test::WriteTextFile(path("plain.txt"), "not a folder\n");
    ::mkdir(path("closed").c_str(), 0);
    ::mkdir(path("group").c_str(), 0);
    ::chmod(path("group").c_str(), 0070);
    for (const auto& row : rows) {
        // The folder is passed as a full path, and the program's message is expected to repeat it
        // unchanged.
        EXPECT_EQ(run({"--folder", path(row.folder), "run", "1"}), row.status) << row.name;
        // A part of the output is enough for a match. The "no access" row ends with a newline, so
        // it fails if a hint about the group follows; the "group" row ends where the group's name
        // would begin, as that differs between machines.
        EXPECT_NE(valdex::test::ReadTextFile(path("stderr")).find(row.said), std::string::npos)
            << row.name << ": " << valdex::test::ReadTextFile(path("stderr"));
        // Nothing is read or written in the folder the program was started in.
        EXPECT_FALSE(valdex::test::FileExists(path("error.txt"))) << row.name;
    }
    // One row works in "data", so its error file holds that single message and none of the reasons
    // given for the other folders.
    EXPECT_EQ(valdex::test::ReadTextFile(path("data/error.txt")),
              "Failed to Open Port: /nonexistent-folder-test");
}

// In a folder whose set-group-ID bit is set, which the nightly service and the operators of its
// group share, the program leaves its files writable for the group, whoever made them, so that
// the others' runs can rewrite them. Elsewhere the files keep the mode the umask gives them. A
// link in place of one of them is never followed.
TEST_F(FolderProgramTest, InAFolderSharedThroughItsGroupTheFilesStayWritableForIt) {
    // With this umask a file created with 0666 ends up as 0644, so a group's write permission can
    // come only from the program. The umask belongs to the whole process and passes to the child,
    // so it is set before the runs, and the old one is kept to be put back at the end.
    const mode_t umaskBefore = ::umask(022);
    // The target of the links made below. At 0600 it has no group bits, so a program that followed
    // a link and widened the mode would give itself away.
    valdex::test::WriteTextFile(path("outside.txt"), "not the program's\n");
    ::chmod(path("outside.txt").c_str(), 0600);
    // The same steps run in both folders, so the set-group-ID bit and the group's write permission
    // on the folder are what differs.
    for (const bool shared : {true, false}) {
        const std::string folder = path(shared ? "shared" : "own");
        ::mkdir(folder.c_str(), 0755);
        // chmod ignores the umask; mkdir would have turned 0775 into 0755 and left the group
        // unable to write.
        if (shared)
            ::chmod(folder.c_str(), 02775);
        // LOG_ALL is switched on because log.all is among the files examined below. The settings
        // file is then narrowed to 0600, so in the shared folder the program has to widen a file
        // that already exists and not just the ones it creates. The link's target is relative to
        // the link's own folder, so "../outside.txt" is the file made above.
        valdex::test::WriteTextFile(
            folder + "/valdex4.ini",
            valdex::test::ConfigFileText({{"PORT", "/nonexistent-folder-test"}, {"LOG_ALL", "1"}}));
        ::chmod((folder + "/valdex4.ini").c_str(), 0600);
        ::symlink("../outside.txt", (folder + "/a.txt").c_str());

        // 4 is the status of a port that cannot be opened, as in the test before. The files are
        // expected to be there in spite of it.
        EXPECT_EQ(run({"--folder", folder, "run", "1"}), 4);
        for (const char* name : {"valdex4.ini", "error.txt", "log.all", "counts.sqlite"}) {
            struct stat info {};
            // ASSERT and not EXPECT: without the file, the mode checked next would be the zero
            // from the initialiser.
            ASSERT_EQ(::stat((folder + "/" + name).c_str(), &info), 0) << name;
            // 060 is reading and writing for the group, and both bits must be set: 0660 gives 060
            // and counts as shared, while 0644 gives 040 and does not. In the folder of its own
            // the comparison must come out false, so a program that widened its files everywhere
            // would fail here.
            EXPECT_EQ((info.st_mode & 060) == 060, shared)
                << name << " in " << folder << " has the mode " << std::oct
                << (info.st_mode & 07777);
        }
    }
    struct stat outside {};
    // Looked at after both rounds, so a link followed in either folder shows.
    ASSERT_EQ(::stat(path("outside.txt").c_str(), &outside), 0);
    // The mask drops the file type from st_mode and keeps the permission and special bits, which
    // must still be exactly the 0600 set at the start.
    EXPECT_EQ(outside.st_mode & 07777, 0600u);
    ::umask(umaskBefore);
}

} // namespace
