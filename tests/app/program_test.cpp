#include "archive/count_archive.h"
#include "child_process.h"
#include "tests/support/config_file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using valdex::test::ChildProcess;
using valdex::test::FileExists;
using valdex::test::LinesOf;
using valdex::test::ReadTextFile;
using valdex::test::WaitUntil;
using valdex::test::WriteTextFile;

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 30000;
// An end that comes at once rather than after a poll run: on a line that never answers, a run with
// a time-out of 2 seconds lasts minutes.
constexpr int kPromptEndMs = 5000;

// A port that cannot be opened keeps a copy running in manual mode, with no poll run.
const std::string kConfig =
    valdex::test::ConfigFileText({{"PORT", "/nonexistent"}, {"LOG_ALL", "1"}});

const std::string kPortFailure = "Failed to Open Port: /nonexistent";

// The two words of a scheduled run.
const std::vector<std::string> kUnattended = {"run", "1"};

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A serial line whose units never answer: a pseudo-terminal. The program opens its port side;
// the test listens on the units' side and holds the port side open too, so that the units' side
// never sees a hang-up.
class SilentLine final {
  public:
    SilentLine() : m_unitsSide(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (m_unitsSide < 0 || ::grantpt(m_unitsSide) != 0 || ::unlockpt(m_unitsSide) != 0)
            return;
        m_portPath = ::ptsname(m_unitsSide);
        m_portSide = ::open(m_portPath.c_str(), O_RDWR | O_NOCTTY);
    }
    ~SilentLine() {
        for (const int fd : {m_portSide, m_unitsSide}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    bool ready() const { return m_portSide >= 0; }
    const std::string& portPath() const { return m_portPath; }

    // The first byte the program sends is its first call of a letter: its poll run is under way.
    bool waitForFirstCall(int timeoutMs) const {
        pollfd request{m_unitsSide, POLLIN, 0};
        return ::poll(&request, 1, timeoutMs) == 1 && (request.revents & POLLIN) != 0;
    }

  private:
    int m_unitsSide;
    int m_portSide = -1;
    std::string m_portPath;
};

// Runs the program from a copy in a scratch folder whose name is its own: the program closes an
// older copy of its executable's name that collects on its line, and these tests must not close
// a real one. Its window module goes beside it, where it looks for it first.
class ProgramTest : public testing::Test {
  protected:
    ProgramTest()
        : m_name("vdx" + std::to_string(::getpid())), m_program(m_dir.path() + "/" + m_name) {
        valdex::test::CopyExecutable(VALDEX4_PATH, m_program);
        valdex::test::CopyExecutable(VALDEX4_WINDOW_PATH, path("valdex4-window.so"));
    }

    std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

    // Standard error goes with standard output unless errorName is given.
    std::unique_ptr<ChildProcess> start(const std::string& outputName,
                                        const std::vector<std::string>& arguments = {},
                                        const std::string& errorName = {}) const {
        return std::make_unique<ChildProcess>(m_program, arguments, m_dir.path(), path(outputName),
                                              errorName.empty() ? "" : path(errorName));
    }

    // The exit status of a process, or nothing when it did not end normally within timeoutMs.
    static std::optional<int> exitStatusOf(ChildProcess& process, int timeoutMs = kEndTimeoutMs) {
        int status = 0;
        if (!process.waitForExit(timeoutMs, status) || !WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }

    // Runs the program to its end; its exit status, or nothing when it did not end normally.
    std::optional<int> run(const std::string& outputName,
                           const std::vector<std::string>& arguments = {},
                           int timeoutMs = kEndTimeoutMs) const {
        return exitStatusOf(*start(outputName, arguments), timeoutMs);
    }

    bool waitForOutput(const std::string& outputName, const std::string& text) const {
        return WaitUntil(
            [&] { return ReadTextFile(path(outputName)).find(text) != std::string::npos; },
            kStartTimeoutMs);
    }

    // A copy in manual mode that stays running after its port failed.
    std::unique_ptr<ChildProcess> startIdleCopy(const std::string& outputName) const {
        WriteTextFile(path("valdex4.ini"), kConfig);
        auto copy = start(outputName);
        if (!waitForOutput(outputName, kPortFailure))
            return nullptr;
        return copy;
    }

    valdex::test::ScopedWorkDir m_dir;
    std::string m_name;
    std::string m_program;
};

TEST_F(ProgramTest, ASecondCopyStartsOnlyAfterTheFirstHasDoneItsExitSteps) {
    const auto first = startIdleCopy("first.out");
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileExists(path("error.txt")));

    const auto second = start("second.out");
    ASSERT_TRUE(waitForOutput("second.out", kPortFailure));

    // The first copy closed its window as the operator would and ended with the port's status.
    EXPECT_EQ(exitStatusOf(*first), 4);
    // The second copy still runs, so the error file is the first copy's exit step.
    ASSERT_TRUE(second->running());
    EXPECT_EQ(ReadTextFile(path("error.txt")), kPortFailure);
    // The second copy could open the log, which the first holds until its exit steps are done.
    EXPECT_EQ(CountOf(ReadTextFile(path("log.all")), "Program Started On:"), 2);

    ASSERT_EQ(::kill(second->pid(), SIGTERM), 0);
    EXPECT_EQ(exitStatusOf(*second), 4);
}

// Two data folders with a line each collect side by side: starting the second closes nothing.
TEST_F(ProgramTest, ACopyOnAnotherLineKeepsRunning) {
    const auto first = startIdleCopy("first.out");
    ASSERT_TRUE(first);
    const std::string secondFolder = path("second");
    std::filesystem::create_directory(secondFolder);
    WriteTextFile(secondFolder + "/valdex4.ini",
                  valdex::test::ConfigFileText({{"PORT", "/nonexistent2"}, {"LOG_ALL", "1"}}));

    ChildProcess second(m_program, {}, secondFolder, path("second.out"));
    ASSERT_TRUE(waitForOutput("second.out", "Failed to Open Port: /nonexistent2"));

    EXPECT_TRUE(first->running());
    ASSERT_EQ(::kill(second.pid(), SIGTERM), 0);
    EXPECT_EQ(exitStatusOf(second), 4);
}

struct AnswerRow {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string output; // what standard output begins with
    std::string reason; // what the one-line reason on standard error names; empty: no error output
};

// Help, the version and a refused command line are answered before anything else happens: no
// running copy is closed and no file appears in the folder.
class AnswerTest : public ProgramTest, public testing::WithParamInterface<AnswerRow> {};

TEST_P(AnswerTest, AnswersWithoutRunning) {
    const AnswerRow& row = GetParam();
    const auto copy = startIdleCopy("copy.out");
    ASSERT_TRUE(copy);
    const std::set<std::string> namesBefore = NamesIn(m_dir.path());

    const auto answer = start("answer.out", row.arguments, "answer.err");
    EXPECT_EQ(exitStatusOf(*answer, kPromptEndMs), row.status);

    EXPECT_TRUE(StartsWith(ReadTextFile(path("answer.out")), row.output));
    const std::vector<std::string> errorLines = LinesOf(ReadTextFile(path("answer.err")));
    if (row.reason.empty()) {
        EXPECT_TRUE(errorLines.empty());
    } else {
        ASSERT_GE(errorLines.size(), 2u);
        EXPECT_TRUE(StartsWith(errorLines[0], "valdex4: ")) << errorLines[0];
        EXPECT_NE(errorLines[0].find(row.reason), std::string::npos) << errorLines[0];
        EXPECT_TRUE(StartsWith(errorLines[1], "Usage: valdex4 ")) << errorLines[1];
    }
    EXPECT_TRUE(copy->running());
    std::set<std::string> namesAfter = NamesIn(m_dir.path());
    namesAfter.erase("answer.out");
    namesAfter.erase("answer.err");
    EXPECT_EQ(namesAfter, namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnswerTest,
    testing::Values(
        AnswerRow{"ShortHelp", {"-h"}, 0, "Usage: valdex4 ", ""},
        AnswerRow{"LongHelp", {"--help"}, 0, "Usage: valdex4 ", ""},
        AnswerRow{"ShortVersion", {"-v"}, 0, "valdex4 " VALDEX4_VERSION "\n", ""},
        AnswerRow{"LongVersion", {"--version"}, 0, "valdex4 " VALDEX4_VERSION "\n", ""},
        AnswerRow{"UnknownLong", {"--bogus"}, 2, "", "bogus"},
        AnswerRow{"UnknownShort", {"-x"}, 2, "", "'x'"},
        // Given to a scheduled run, a mistyped option must not turn it into a run with words.
        AnswerRow{"UnknownAmongTwoWords", {"run", "--bogus", "1"}, 2, "", "bogus"},
        AnswerRow{"RepeatedOption",
                  {"--export-csv", "-", "--export-csv", "hours.csv"},
                  2,
                  "",
                  "--export-csv may be given only once"}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

// The archive's commands work beside a running copy: they neither close it nor touch its port.
TEST_F(ProgramTest, ArchiveCommandsLeaveARunningCopyAlone) {
    const auto copy = startIdleCopy("copy.out");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(valdex::CountArchive().open(path("counts.sqlite")).ok);

    EXPECT_EQ(exitStatusOf(*start("export.out", {"--export-csv", "hours.csv"}), kPromptEndMs), 0);
    EXPECT_EQ(ReadTextFile(path("hours.csv")), "store,unit,date,hour,count,flags,start\r\n");
    EXPECT_EQ(exitStatusOf(*start("import.out", {"--import-unit-files"}), kPromptEndMs), 0);
    EXPECT_NE(ReadTextFile(path("import.out")).find("0 hours of 0 unit files imported"),
              std::string::npos);
    EXPECT_TRUE(copy->running());
}

// The reports window reads only: beside a running copy it closes nothing, and in a folder
// without an archive it says why and creates none.
TEST_F(ProgramTest, ReportsLeaveARunningCopyAloneAndCreateNoArchive) {
    const auto copy = startIdleCopy("copy.out");
    ASSERT_TRUE(copy);
    const auto before = NamesIn(m_dir.path());
    // The test starts programs without a display; the window draws offscreen instead.
    ChildProcess reports("/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", m_program, "--report"},
                         m_dir.path(), path("report.out"));

    EXPECT_TRUE(waitForOutput("report.out", "there is no count archive in this folder yet"));
    EXPECT_TRUE(reports.running());
    EXPECT_TRUE(copy->running());
    auto after = NamesIn(m_dir.path());
    after.erase("report.out");
    EXPECT_EQ(after, before);
}

// Without a display the reports window would wait unseen; the program refuses at once.
TEST_F(ProgramTest, ReportsWithoutADisplayEndAtOnceWithTheReason) {
    ChildProcess program("/usr/bin/env", {"-i", "PATH=/usr/bin:/bin", m_program, "--report"},
                         m_dir.path(), path("report.out"), path("report.err"));

    EXPECT_EQ(exitStatusOf(program, kPromptEndMs), 5);
    EXPECT_NE(ReadTextFile(path("report.err")).find("--report needs a display"), std::string::npos);
}

// Without the window module the program says so and ends, while a run without a window never
// needs it.
TEST_F(ProgramTest, MissingWindowModuleIsReportedAndAnUnattendedRunNeedsNone) {
    std::filesystem::remove(path("valdex4-window.so"));
    WriteTextFile(path("error.txt"), "last run");

    EXPECT_EQ(run("window.out"), 5);
    EXPECT_NE(ReadTextFile(path("window.out")).find("the window cannot be loaded"),
              std::string::npos);
    EXPECT_EQ(ReadTextFile(path("error.txt")), "last run");

    EXPECT_EQ(run("unattended.out", {"run", "1"}), 3);
    EXPECT_NE(ReadTextFile(path("unattended.out")).find("Error Reading valdex4.ini"),
              std::string::npos);
}

struct ModulePlaceRow {
    const char* name;
    std::string moduleFolder; // relative to the program's folder
};

void PrintTo(const ModulePlaceRow& row, std::ostream* out) {
    *out << row.name;
}

class ModulePlaceTest : public ProgramTest, public testing::WithParamInterface<ModulePlaceRow> {};

// The window module is found beside the program, as in the build folder, or in the private
// library folder of an installation. The window then starts, and ends on the missing valdex4.ini.
TEST_P(ModulePlaceTest, TheWindowIsLoadedFromTheModulesPlace) {
    namespace fs = std::filesystem;
    fs::remove(path("valdex4-window.so"));
    const std::string programFolder = path("bin");
    const fs::path moduleFolder =
        (fs::path(programFolder) / GetParam().moduleFolder).lexically_normal();
    fs::create_directories(programFolder);
    fs::create_directories(moduleFolder);
    ASSERT_TRUE(valdex::test::CopyExecutable(VALDEX4_PATH, programFolder + "/" + m_name));
    ASSERT_TRUE(valdex::test::CopyExecutable(VALDEX4_WINDOW_PATH,
                                             (moduleFolder / "valdex4-window.so").string()));

    ChildProcess program(programFolder + "/" + m_name, {}, m_dir.path(), path("window.out"));

    EXPECT_EQ(exitStatusOf(program), 3);
    EXPECT_NE(ReadTextFile(path("window.out")).find("Error Reading valdex4.ini"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModulePlaceTest,
                         testing::Values(ModulePlaceRow{"BesideTheProgram", "."},
                                         ModulePlaceRow{"InstalledFolder", VALDEX4_MODULE_DIR}),
                         [](const testing::TestParamInfo<ModulePlaceRow>& info) {
                             return std::string(info.param.name);
                         });

struct UnreadableConfigRow {
    const char* name;
    std::optional<std::string> config;
};

class UnreadableConfigTest : public ProgramTest,
                             public testing::WithParamInterface<UnreadableConfigRow> {};

// The program ends at once with status 3 and none of its exit steps, so the error file keeps
// what the last run left in it.
TEST_P(UnreadableConfigTest, EndsWithTheMessageAndNoExitSteps) {
    const UnreadableConfigRow& row = GetParam();
    if (row.config)
        WriteTextFile(path("valdex4.ini"), *row.config);
    WriteTextFile(path("error.txt"), "last run");

    EXPECT_EQ(run("run.out"), 3);

    EXPECT_NE(ReadTextFile(path("run.out")).find("Error Reading valdex4.ini"), std::string::npos);
    EXPECT_EQ(ReadTextFile(path("error.txt")), "last run");
    EXPECT_FALSE(FileExists(path("log.all")));
    if (row.config) {
        EXPECT_EQ(ReadTextFile(path("valdex4.ini")), *row.config);
    }
}

std::string WithoutLine(const std::string& line) {
    std::string text = kConfig;
    text.erase(text.find(line), line.size());
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableConfigTest,
    testing::Values(UnreadableConfigRow{"NoFile", std::nullopt},
                    UnreadableConfigRow{"NoStoreHourStart",
                                        WithoutLine("STORE_HOUR_START=08:00\r\n")},
                    UnreadableConfigRow{"NoAutoExitInterval", WithoutLine("AUTO_EXIT_INT=30\r\n")}),
    [](const testing::TestParamInfo<UnreadableConfigRow>& info) {
        return std::string(info.param.name);
    });

// A scheduled run cannot wait for an operator to pick another port: it quits at once, doing its
// exit steps, with the port's status.
TEST_F(ProgramTest, AnUnattendedRunWithAMissingPortQuitsAtOnceWithStatus4) {
    WriteTextFile(path("valdex4.ini"), kConfig);
    WriteTextFile(path("error.txt"), "last run");

    EXPECT_EQ(run("run.out", kUnattended, kPromptEndMs), 4);

    EXPECT_EQ(ReadTextFile(path("error.txt")), kPortFailure);
    // The reason goes on the message's own line, for the journal of the nightly service. The
    // message boxes' lines begin with the program's name, here the copy's.
    EXPECT_NE(
        ReadTextFile(path("run.out"))
            .find(m_name + ": Failed to Open Port: /nonexistent (no such device: /nonexistent)\n"),
        std::string::npos)
        << ReadTextFile(path("run.out"));
}

struct SilentLineRow {
    const char* name;
    const char* unitsKnown;
    std::vector<std::string> told; // standard error's lines, in order
    std::string errorFile;
};

void PrintTo(const SilentLineRow& row, std::ostream* out) {
    *out << row.name;
}

class SilentLineStatusTest : public ProgramTest,
                             public testing::WithParamInterface<SilentLineRow> {};

// A scheduled run on a line where nothing answers completes, but collects nothing: status 1,
// and standard error, the service's journal, names each unit that was expected.
TEST_P(SilentLineStatusTest, EndsWithStatus1AndALineForEachUnit) {
    const SilentLineRow& row = GetParam();
    const SilentLine line;
    ASSERT_TRUE(line.ready());
    WriteTextFile(
        path("valdex4.ini"),
        valdex::test::ConfigFileText(
            {{"PORT", line.portPath()}, {"TIMEOUT", "50"}, {"UNITS_FOUND", row.unitsKnown}}));

    EXPECT_EQ(run("run.out", kUnattended), 1);

    std::vector<std::string> told;
    for (const std::string& printed : LinesOf(ReadTextFile(path("run.out")))) {
        if (printed.rfind("valdex4: unit ", 0) == 0 || printed == "valdex4: No Units Found")
            told.push_back(printed);
    }
    EXPECT_EQ(told, row.told);
    EXPECT_EQ(ReadTextFile(path("error.txt")), row.errorFile);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SilentLineStatusTest,
    testing::Values(
        SilentLineRow{"UnitsKnown",
                      "bd",
                      {"valdex4: unit b was not found", "valdex4: unit d was not found"},
                      "No Units Found\r\n"},
        SilentLineRow{"NoUnitKnown", "", {"valdex4: No Units Found"}, "No Units Found\r\n"}),
    [](const testing::TestParamInfo<SilentLineRow>& info) { return std::string(info.param.name); });

// Killed rewrites leave temporary files that nothing else would ever remove. They go before the
// configuration is read, so even a start that cannot read it removes them.
TEST_F(ProgramTest, LeftoversOfKilledRewritesGoAtStart) {
    const std::vector<std::string> leftovers = {"valdex4.ini.Ab12Cd", "error.txt.zz99YY",
                                                "c.txt.000000"};
    for (const std::string& leftover : leftovers)
        WriteTextFile(path(leftover), "half written");
    WriteTextFile(path("notes.txt.Ab12Cd"), "the operator's");

    EXPECT_EQ(run("run.out", kUnattended), 3);

    for (const std::string& leftover : leftovers)
        EXPECT_FALSE(FileExists(path(leftover))) << leftover;
    EXPECT_TRUE(FileExists(path("notes.txt.Ab12Cd")));
}

struct CloseSignalRow {
    const char* name;
    int signal;
};

// Ctrl+C and a closed terminal close the window as a newer copy's SIGTERM does, so the exit
// steps run: the error file is this run's, not the last one's.
class SignalDuringRunTest : public ProgramTest,
                            public testing::WithParamInterface<CloseSignalRow> {};

TEST_P(SignalDuringRunTest, MidRunTheExitStepsRunAndTheProgramEnds) {
    const SilentLine line;
    ASSERT_TRUE(line.ready());
    WriteTextFile(path("valdex4.ini"),
                  valdex::test::ConfigFileText({{"PORT", line.portPath()}, {"TIMEOUT", "2000"}}));
    WriteTextFile(path("error.txt"), "last run");
    const auto program = start("run.out", kUnattended);
    ASSERT_TRUE(line.waitForFirstCall(kStartTimeoutMs));

    ASSERT_EQ(::kill(program->pid(), GetParam().signal), 0);

    EXPECT_EQ(exitStatusOf(*program, kPromptEndMs), 0);
    EXPECT_TRUE(FileExists(path("error.txt")));
    EXPECT_NE(ReadTextFile(path("error.txt")), "last run");
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalDuringRunTest,
                         testing::Values(CloseSignalRow{"Term", SIGTERM},
                                         CloseSignalRow{"Interrupt", SIGINT},
                                         CloseSignalRow{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<CloseSignalRow>& info) {
                             return std::string(info.param.name);
                         });

// A scheduled run's standard error holds the program's own lines only, even in the bare
// environment cron gives it (no display, no XDG_RUNTIME_DIR, no HOME).
TEST_F(ProgramTest, InABareEnvironmentQtAddsNothingToStandardError) {
    WriteTextFile(path("valdex4.ini"), kConfig);
    ChildProcess program("/usr/bin/env", {"-i", "PATH=/usr/bin:/bin", m_program, "run", "1"},
                         m_dir.path(), path("run.out"), path("run.err"));

    EXPECT_EQ(exitStatusOf(program), 4);

    const std::vector<std::string> lines = LinesOf(ReadTextFile(path("run.err")));
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_TRUE(StartsWith(line, "valdex4: ") || StartsWith(line, m_name + ": ")) << line;
}

} // namespace
