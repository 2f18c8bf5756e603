#include "bench/bench_line.h"
#include "tests/e2e/harness.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// Prints how long valdex4 takes from its start to the first letter it calls on the line, and
// how much memory it holds, for an unattended run where there is no display (no window at all)
// and for the operator's window drawn offscreen. With --valdex4 PATH another build is measured
// the same way, for comparison.

namespace {

using namespace valdex::e2e;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 15;
constexpr milliseconds kFirstLetterLimit{10000};
constexpr milliseconds kEndLimit{10000};

constexpr const char* kUsage = "usage: start_bench [--runs N] [--valdex4 PATH]\n";

struct Options {
    int runs = kDefaultRuns;
    std::string valdex4 = kValdex4Path;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        if (word == "--runs" && index + 1 < argc) {
            options.runs = std::atoi(argv[++index]);
        } else if (word == "--valdex4" && index + 1 < argc) {
            options.valdex4 = argv[++index];
        } else {
            return false;
        }
    }
    return options.runs > 0;
}

struct Sample {
    double firstLetterMs = 0;
    long peakResidentKiB = 0;
};

// Waits for the first byte valdex4 writes on the line.
bool AwaitFirstByte(const valdex::bench::BenchLine& line, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        pollfd ready{line.master(), POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0) {
            char byte = 0;
            if (::read(line.master(), &byte, 1) == 1)
                return true;
        }
    }
    return false;
}

void Drain(const valdex::bench::BenchLine& line) {
    char buffer[4096];
    while (::read(line.master(), buffer, sizeof buffer) > 0) {
    }
}

// One start in a fresh folder. An unattended run ends by itself once no unit has answered; the
// window is closed as a newer copy would close it.
bool MeasureOnce(const Options& options, bool window, Sample& sample, std::string& error) {
    valdex::bench::BenchLine line;
    if (!line.Open(error))
        return false;
    ScratchFolder folder;
    if (!WriteValdex4Ini(folder.path(), line.slavePath(), {{"TIMEOUT", "50"}, {"LOG_ALL", "0"}})) {
        error = "cannot write valdex4.ini";
        return false;
    }
    ProcessSpec launch = Valdex4Spec(folder.path(), window ? std::vector<std::string>{}
                                                           : std::vector<std::string>{"run", "1"});
    launch.program = options.valdex4;
    ChildProcess child;
    const Clock::time_point started = Clock::now();
    if (!child.Start(launch, error))
        return false;
    if (!AwaitFirstByte(line, started + kFirstLetterLimit)) {
        error = "no letter on the line within 10 s";
        return false;
    }
    sample.firstLetterMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (window)
        child.Signal(SIGTERM);
    Drain(line);
    const ProcessResult result = child.Wait(kEndLimit);
    if (result.timedOut) {
        error = "valdex4 did not end";
        return false;
    }
    sample.peakResidentKiB = result.peakResidentKiB;
    return true;
}

template <typename Value>
Value Median(std::vector<Value> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Report(const Options& options, bool window) {
    std::vector<double> times;
    std::vector<long> memory;
    for (int run = 0; run < options.runs; ++run) {
        Sample sample;
        std::string error;
        if (!MeasureOnce(options, window, sample, error)) {
            std::fprintf(stderr, "start_bench: %s\n", error.c_str());
            return false;
        }
        times.push_back(sample.firstLetterMs);
        memory.push_back(sample.peakResidentKiB);
    }
    std::printf("%-32s first letter after %6.1f ms median (%.1f to %.1f), peak memory %5.1f MiB "
                "median\n",
                window ? "window, offscreen (no words)" : "unattended, no display (run 1)",
                Median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), Median(memory) / 1024.0);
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
    std::printf("valdex4: %s, %d starts each\n", options.valdex4.c_str(), options.runs);
    if (!Report(options, false) || !Report(options, true))
        return 1;
    return 0;
}
