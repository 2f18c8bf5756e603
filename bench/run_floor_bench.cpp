#include "tests/e2e/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

// Prints how close one unattended poll run of valdex4 comes to what the serial line allows.
// doorsim plays the units on a real line at 9600 baud (its bytes paced at ten bits a character)
// and counts the bytes that crossed the line each way. The floor of a run is the wire time of
// those bytes plus one TIMEOUT for every call of a letter that no unit answers: no poll run can
// be faster. doorsim's units add no pacing of their own (only fault words delay an answer, and
// none is used), so the floor has no other part. With --valdex4 PATH another build is measured
// the same way, for comparison.

namespace {

using namespace valdex::e2e;

constexpr int kDefaultRuns = 3;
constexpr int kBaud = 9600;
constexpr int kBitsPerCharacter = 10; // 8N1: start bit, 8 data bits, stop bit
constexpr int kTimeoutMs = 250;
constexpr milliseconds kRunLimit{600000};

constexpr const char* kUsage = "usage: run_floor_bench [--runs N] [--valdex4 PATH]\n";

struct Options {
    int runs = kDefaultRuns;
    std::string valdex4 = kValdex4Path;
};

struct SetUp {
    const char* name;
    const char* answering; // the letters of the units that answer; the scan calls all sixteen
    int hours;             // hours each unit holds
    double goal;           // the largest wall time allowed, as a multiple of the floor
    // A run must not cross an hour: the units' hours and LAST_DUMP_TIME are reckoned at its
    // start, and an hour passing before a unit's clock is read would show as a gap.
    std::chrono::seconds hourMargin;
};

constexpr SetUp kSetUps[] = {
    {"8 units answering among 16 letters, 24 hours each", "acdfhkmp", 24, 1.10,
     std::chrono::seconds(90)},
    {"16 units answering, 256 hours each", "abcdefghijklmnop", 256, 1.05,
     std::chrono::seconds(300)},
};

struct Sample {
    double wallSeconds = 0;
    long long received = 0; // by doorsim, from valdex4
    long long sent = 0;     // by doorsim's units
    int unansweredCalls = 0;

    double wireSeconds() const {
        return static_cast<double>((received + sent) * kBitsPerCharacter) / kBaud;
    }
    double timeoutSeconds() const { return unansweredCalls * kTimeoutMs / 1000.0; }
    double floorSeconds() const { return wireSeconds() + timeoutSeconds(); }
    double ratio() const { return wallSeconds / floorSeconds(); }
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        if (word == "--runs" && index + 1 < argc)
            options.runs = std::atoi(argv[++index]);
        else if (word == "--valdex4" && index + 1 < argc)
            options.valdex4 = argv[++index];
        else
            return false;
    }
    return options.runs > 0;
}

bool Answers(const SetUp& setUp, char letter) {
    return std::string(setUp.answering).find(letter) != std::string::npos;
}

std::string Scenario(const SetUp& setUp) {
    std::string scenario = "line real\nbaud " + std::to_string(kBaud) + "\n";
    for (const char* letter = setUp.answering; *letter; ++letter)
        scenario += std::string("unit ") + *letter + " hours=" + std::to_string(setUp.hours) + "\n";
    return scenario;
}

// Each unit was last collected as many hours ago as it holds, so the run reports no gap.
IniValues Settings(const SetUp& setUp) {
    IniValues ini = {{"BAUD", std::to_string(kBaud)},
                     {"TIMEOUT", std::to_string(kTimeoutMs)},
                     {"UNITS_FOUND", setUp.answering}};
    const std::time_t lastDump = std::time(nullptr) - static_cast<std::time_t>(setUp.hours) * 3600;
    std::tm fields{};
    gmtime_r(&lastDump, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d:%H", &fields);
    for (const char* letter = setUp.answering; *letter; ++letter)
        ini.emplace_back(std::string("LAST_DUMP_TIME_") + static_cast<char>(*letter - 'a' + 'A'),
                         text);
    return ini;
}

void AwaitRoomInTheHour(std::chrono::seconds margin) {
    const std::time_t now = std::time(nullptr);
    const std::time_t left = 3600 - now % 3600;
    if (left > margin.count())
        return;
    std::printf("  (waiting %lld s for the next hour to begin)\n", static_cast<long long>(left));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(left + 2));
}

bool ReadByteCounts(const std::string& log, Sample& sample) {
    const std::string::size_type at = log.rfind("doorsim: bytes received ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "doorsim: bytes received %lld, sent %lld",
                       &sample.received, &sample.sent) == 2;
}

// One unattended run in a fresh folder. Both programs run in UTC, so the units' clocks and
// LAST_DUMP_TIME agree whatever the machine's zone does.
bool MeasureOnce(const Options& options, const SetUp& setUp, Sample& sample, std::string& error) {
    AwaitRoomInTheHour(setUp.hourMargin);
    const std::vector<std::pair<std::string, std::string>> utc = {{"TZ", "UTC"}};
    Doorsim sim;
    if (!sim.Start(Scenario(setUp), {"--count-bytes"}, utc)) {
        error = "doorsim did not start: " + sim.Log();
        return false;
    }
    ScratchFolder folder;
    if (!WriteValdex4Ini(folder.path(), sim.slavePath(), Settings(setUp))) {
        error = "cannot write valdex4.ini";
        return false;
    }
    ProcessSpec launch = Valdex4Spec(folder.path(), {"x", "1"});
    launch.program = options.valdex4;
    launch.env.insert(launch.env.end(), utc.begin(), utc.end());
    const ProcessResult result = RunProcess(launch, kRunLimit);
    if (!sim.Stop()) {
        error = "doorsim did not end cleanly: " + sim.Log();
        return false;
    }
    const std::string errorFile = ReadFile(folder.File("error.txt"));
    if (result.timedOut || !result.exited || result.exitCode != 0 || errorFile != "0") {
        error = "valdex4 did not make a clean run: exit status " + std::to_string(result.exitCode) +
                (result.timedOut ? " (killed)" : "") + ", error.txt \"" + errorFile + "\"\n" +
                result.stderrText;
        return false;
    }
    if (!ReadByteCounts(sim.Log(), sample)) {
        error = "doorsim reported no byte counts: " + sim.Log();
        return false;
    }
    for (const auto& [letter, calls] : sim.Calls()) {
        if (letter >= 'a' && letter <= 'p' && !Answers(setUp, letter))
            sample.unansweredCalls += calls;
    }
    sample.wallSeconds = static_cast<double>(result.wallTime.count()) / 1000.0;
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Report(const Options& options, const SetUp& setUp) {
    std::printf("%s, goal: wall <= %.2f x floor\n", setUp.name, setUp.goal);
    std::vector<double> walls;
    std::vector<double> ratios;
    for (int run = 1; run <= options.runs; ++run) {
        Sample sample;
        std::string error;
        if (!MeasureOnce(options, setUp, sample, error)) {
            std::fprintf(stderr, "run_floor_bench: %s: %s\n", setUp.name, error.c_str());
            return false;
        }
        std::printf(
            "  run %d: wall %7.3f s, floor %7.3f s (%lld bytes from valdex4, %lld from the units: "
            "%.3f s on the wire; %d unanswered calls x %d ms: %.3f s), wall/floor %.2f\n",
            run, sample.wallSeconds, sample.floorSeconds(), sample.received, sample.sent,
            sample.wireSeconds(), sample.unansweredCalls, kTimeoutMs, sample.timeoutSeconds(),
            sample.ratio());
        std::fflush(stdout);
        walls.push_back(sample.wallSeconds);
        ratios.push_back(sample.ratio());
    }
    const double median = Median(ratios);
    std::printf("  wall best %.3f s, median %.3f s; wall/floor best %.2f, median %.2f: goal <= "
                "%.2f %s\n",
                *std::min_element(walls.begin(), walls.end()), Median(walls),
                *std::min_element(ratios.begin(), ratios.end()), median, setUp.goal,
                median <= setUp.goal ? "met" : "NOT met");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The measured runs have no display, as on a server started by a scheduler.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::printf("valdex4: %s, doorsim: %s\n%d baud 8N1 (%d bits a character), TIMEOUT=%d ms, "
                "%d runs each\ngoals: wall <= 1.10 x floor in both set-ups, <= 1.05 x with 16 "
                "full units\n",
                options.valdex4.c_str(), kDoorsimPath, kBaud, kBitsPerCharacter, kTimeoutMs,
                options.runs);
    for (const SetUp& setUp : kSetUps) {
        if (!Report(options, setUp))
            return 1;
    }
    return 0;
}
