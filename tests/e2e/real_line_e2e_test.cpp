#include "harness.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace valdex::e2e {
namespace {

constexpr milliseconds kRunLimit{120000};
constexpr const char* kStart = "2006-04-11 12:30:00";
constexpr const char* kUnitLetters = "acdfhkmp";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Eight units among the sixteen letters, each last collected a day ago, so every file holds a
// day of hours and no unit shows a gap.
std::string EightUnits() {
    std::string scenario = std::string("clock-start ") + kStart + "\n";
    for (const char* letter = kUnitLetters; *letter; ++letter)
        scenario += std::string("unit ") + *letter + " hours=24\n";
    return scenario;
}

IniValues EightUnitsIni() {
    IniValues ini = {{"UNITS_FOUND", kUnitLetters}};
    for (const char* letter = kUnitLetters; *letter; ++letter)
        ini.emplace_back(std::string("LAST_DUMP_TIME_") + static_cast<char>(*letter - 'a' + 'A'),
                         "2006:04:10:12");
    return ini;
}

using Files = std::map<std::string, std::string>;

// One unattended run at the fixed date against the units, with the line as the settings say;
// returns the unit files and the error file.
Files CollectEightUnits(const std::string& lineSettings) {
    ScratchFolder folder;
    Doorsim sim;
    EXPECT_TRUE(sim.Start(EightUnits() + lineSettings)) << sim.Log();
    EXPECT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(), EightUnitsIni()));
    ProcessSpec launch = Valdex4Spec(folder.path(), {"x", "1"});
    launch.fakeTime = kStart;
    const ProcessResult result = RunProcess(launch, kRunLimit);
    EXPECT_FALSE(result.timedOut) << "valdex4 did not quit after its run";
    EXPECT_TRUE(sim.Stop());
    Files files;
    for (char letter = 'a'; letter <= 'p'; ++letter) {
        const std::string name = std::string(1, letter) + ".txt";
        if (FileExists(folder.File(name)))
            files[name] = ReadFile(folder.File(name));
    }
    files["error.txt"] = ReadFile(folder.File("error.txt"));
    return files;
}

// The files of a run on a line that sends every answer in one write.
const Files& UnsplitRun() {
    static const Files files = CollectEightUnits("");
    return files;
}

struct LineCase {
    const char* name;
    const char* settings; // scenario lines
};

class RealLineTest : public ::testing::TestWithParam<LineCase> {};

// However the line splits what the units send, the run finds every unit and writes the same
// bytes as on a line that never splits an answer.
TEST_P(RealLineTest, CollectsEveryUnitIntoTheSameFiles) {
    const Files& expected = UnsplitRun();
    ASSERT_EQ(expected.size(), 9U) << "eight unit files and the error file";
    ASSERT_EQ(expected.at("error.txt"), "0");
    ASSERT_TRUE(Contains(expected.at("a.txt"), "D\r\nUNIT a H=024\r\n"));

    const Files files = CollectEightUnits(GetParam().settings);
    ASSERT_EQ(files.size(), expected.size());
    for (const auto& [name, text] : expected)
        EXPECT_EQ(files.at(name), text) << name;
}

INSTANTIATE_TEST_SUITE_P(Lines, RealLineTest,
                         ::testing::Values(LineCase{"RealLine", "line real\nseed 7\n"},
                                           LineCase{"EveryByteAlone", "line real\nchunk-max 1\n"},
                                           LineCase{"UsbAdapter", "line usb\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FloodCase {
    const char* name;
    const char* scenario;
    const char* unitsFound;
    const char* errorFile;
};

class FloodedLineTest : public ::testing::TestWithParam<FloodCase> {};

// Traffic that never ends holds neither the run nor the machine: the run ends, and the program
// stays small and mostly idle meanwhile.
TEST_P(FloodedLineTest, RunEndsAndStaysSmall) {
    ScratchFolder folder;
    Doorsim sim;
    ASSERT_TRUE(sim.Start(GetParam().scenario)) << sim.Log();
    ASSERT_TRUE(
        WriteValdex4Ini(folder.path(), sim.slavePath(), {{"UNITS_FOUND", GetParam().unitsFound}}));
    const ProcessResult result = RunProcess(Valdex4Spec(folder.path(), {"x", "1"}), kRunLimit);
    sim.Stop();

    EXPECT_FALSE(result.timedOut) << "the run must end by its deadlines";
    // The flooded unit is not collected, which the exit status says.
    EXPECT_EQ(result.exitCode, 1) << result.stderrText;
    EXPECT_LT(result.cpuSeconds, 20.0);
    EXPECT_LT(result.peakResidentKiB, 300 * 1024L);
    // Units without a last collection add a gap report after this.
    EXPECT_EQ(ReadFile(folder.File("error.txt")).rfind(GetParam().errorFile, 0), 0U);
    std::printf("[ %s ] wall %.1f s, cpu %.2f s, peak resident %ld KiB\n", GetParam().name,
                static_cast<double>(result.wallTime.count()) / 1000.0, result.cpuSeconds,
                result.peakResidentKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, FloodedLineTest,
    ::testing::Values(FloodCase{"EndlessDump", "unit a endless-dump\nunit b hours=3\n", "ab",
                                "a: NO ANSWER\r\n"},
                      FloodCase{"BabblingLine", "line babble\nbabble-rate 2000\nunit a hours=3\n",
                                "a", "No Units Found\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
