#include "app/program_arguments.h"
#include "collector/command_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct SplitRow {
    const char* name;
    const char* line;
    const char* rest;
    const char* arg2;
    bool manualMode;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitCommandLineTest, LeavesRestAndSecondWord) {
    const SplitRow& row = GetParam();
    const valdex::CommandLineSplit split = valdex::SplitCommandLine(row.line);
    EXPECT_EQ(split.rest, row.rest);
    EXPECT_EQ(split.arg2, row.arg2);
    EXPECT_EQ(split.rest.empty(), row.manualMode);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitCommandLineTest,
    testing::Values(SplitRow{"NoLine", "", "", "", true},
                    // One word without a space: automatic mode, yet no second word to quit by.
                    SplitRow{"OneWord", "x", "x", "", false},
                    SplitRow{"OneWordThenSpaces", "x   ", "", "", true},
                    SplitRow{"TwoWords", "x 2", "2", "2", false},
                    SplitRow{"ThreeWords", "x y z", "y z", "y", false},
                    SplitRow{"SpacesAroundSecondWord", "x   y  ", "y", "y", false},
                    // A leading space takes no word: the line stays as it is.
                    SplitRow{"LeadingSpace", " x", " x", "", false},
                    // Only a space separates words; a tab does not.
                    SplitRow{"TabIsNoSeparator", "x\t2", "x\t2", "", false}),
    [](const testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

using valdex::ProgramRequest;

// The arguments after the program's name, read as the program reads them.
valdex::ProgramArguments Parse(const std::vector<const char*>& afterName) {
    QStringList arguments{"valdex4"};
    for (const char* argument : afterName)
        arguments.append(argument);
    return valdex::ParseProgramArguments(arguments);
}

struct ArgumentsRow {
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    ProgramRequest request;
    const char* commandLine; // Run: the line the window gets
    const char* refused;     // Refuse: what the reason names
};

class ProgramArgumentsTest : public testing::TestWithParam<ArgumentsRow> {};

TEST_P(ProgramArgumentsTest, OptionsAreAnsweredAndWordsPassThrough) {
    const ArgumentsRow& row = GetParam();
    const valdex::ProgramArguments parsed = Parse(row.arguments);

    EXPECT_EQ(parsed.request, row.request);
    EXPECT_EQ(parsed.commandLine, row.commandLine);
    if (row.request == ProgramRequest::Refuse) {
        EXPECT_NE(parsed.reason.find(row.refused), std::string::npos) << parsed.reason;
        EXPECT_EQ(parsed.reason.find('\n'), std::string::npos);
    }
}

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

// The archive's commands: what they ask for, and the command lines refused before any file is
// touched.
struct ArchiveCommandRow {
    const char* name;
    std::vector<const char*> arguments;
    ProgramRequest request;
    const char* csvPath;
    const char* fromDate;
    const char* toDate;
    char unit;
    const char* refused; // Refuse: what the reason names
};

class ArchiveCommandArgumentsTest : public testing::TestWithParam<ArchiveCommandRow> {};

TEST_P(ArchiveCommandArgumentsTest, ExportFiltersAndImportAreReadOrRefused) {
    const ArchiveCommandRow& row = GetParam();
    const valdex::ProgramArguments parsed = Parse(row.arguments);

    EXPECT_EQ(parsed.request, row.request) << parsed.reason;
    if (row.request == ProgramRequest::Refuse) {
        EXPECT_NE(parsed.reason.find(row.refused), std::string::npos) << parsed.reason;
        return;
    }
    EXPECT_EQ(parsed.csvPath, row.csvPath);
    EXPECT_EQ(parsed.filter.fromDate, row.fromDate);
    EXPECT_EQ(parsed.filter.toDate, row.toDate);
    EXPECT_EQ(parsed.filter.unit, row.unit);
}

constexpr const char* kFirstDate = "0000-01-01";
constexpr const char* kLastDate = "9999-12-31";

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
        return std::string(info.param.name);
    });

} // namespace
