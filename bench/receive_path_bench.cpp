#include "bench/bench_line.h"
#include "tests/e2e/harness.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Prints what receiving a long stream costs valdex4: a pseudo-terminal feeds it text as fast as
// it reads, while its CPU time and resident memory are read from /proc, and log.all must end up
// holding every byte. With --reference a serial terminal (picocom, logging to a file) takes the
// same stream, for comparison.

namespace {

using namespace valdex::e2e;
using Clock = std::chrono::steady_clock;

constexpr long long kMiB = 1024 * 1024;
constexpr std::size_t kWriteSize = 4096;
constexpr long long kSampleEvery = 8 * kMiB;
// A stream the receiver takes slowly is also sampled every minute, to show how far it got.
constexpr auto kSampleInterval = std::chrono::minutes(1);
constexpr auto kRunLimit = std::chrono::minutes(10);
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr milliseconds kStopLimit{60000};
// A short answer time-out keeps the first poll run, which finds no units, brief.
constexpr int kAnswerTimeoutMs = 50;

constexpr const char* kUsage =
    "usage: receive_path_bench [--stream dump|endless] [--mib N] [--reference]\n"
    "  --stream dump     entry lines ending in CR LF (the default)\n"
    "  --stream endless  one line that never ends\n"
    "  --mib N           how much to send, in MiB (default 64; 0.25 is a quarter)\n"
    "  --reference       feed picocom logging to a file instead of valdex4\n";

enum class StreamKind { Dump, Endless };

struct Options {
    StreamKind kind = StreamKind::Dump;
    long long totalBytes = 64 * kMiB;
    bool reference = false;
};

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        const bool hasValue = index + 1 < argc;
        if (word == "--reference") {
            options.reference = true;
        } else if (word == "--stream" && hasValue) {
            const std::string kind = argv[++index];
            if (kind != "dump" && kind != "endless") {
                error = "unknown stream kind: " + kind;
                return false;
            }
            options.kind = kind == "dump" ? StreamKind::Dump : StreamKind::Endless;
        } else if (word == "--mib" && hasValue) {
            const double mib = std::strtod(argv[++index], nullptr);
            options.totalBytes = std::llround(mib * kMiB);
            if (options.totalBytes < 1) {
                error = std::string("--mib needs a positive number: ") + argv[index];
                return false;
            }
        } else {
            error = "unknown or incomplete option: " + word;
            return false;
        }
    }
    return true;
}

const char* StreamName(StreamKind kind) {
    return kind == StreamKind::Dump ? "dump text" : "endless line";
}

// One cycle of the stream. Dump text is a year of hourly entries as a unit sends them, each
// line with its own day, hour and count; the endless line has no line end at all.
std::string StreamCycle(StreamKind kind) {
    if (kind == StreamKind::Endless)
        return "#*~%";
    std::string text;
    char line[32];
    for (int day = 0; day < 365; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            std::snprintf(line, sizeof line, "%03d\t%02d:00\t%03d\r\n", day, hour,
                          (day * 24 + hour) * 7 % 1000);
            text += line;
        }
    }
    return text;
}

// The cycle repeated so that a write of kWriteSize bytes starting anywhere in the first cycle
// reads contiguous text.
class StreamText final {
  public:
    explicit StreamText(const std::string& cycle) : m_cycle(cycle.size()) {
        while (m_text.size() < m_cycle + kWriteSize)
            m_text += cycle;
    }
    const char* at(long long offset) const {
        return m_text.data() + static_cast<std::size_t>(offset) % m_cycle;
    }

  private:
    std::size_t m_cycle;
    std::string m_text;
};

// The fields of /proc/<pid>/stat after the command name: [0] is the state (field 3 in proc(5)),
// [11] and [12] are utime and stime. Empty once the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return fields;
    std::istringstream words(text.substr(nameEnd + 1));
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

bool HasEnded(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    return fields.empty() || fields[0] == "Z";
}

double CpuSeconds(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    if (fields.size() < 13)
        return 0;
    const long long ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

long long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

bool HoldsOpen(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[PATH_MAX];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        found = found || (length > 0 && path.compare(0, std::string::npos, target,
                                                     static_cast<std::size_t>(length)) == 0);
    }
    ::closedir(fds);
    return found;
}

// The program under measurement, its log and where the stream's part of the log begins.
struct Receiver {
    std::string name;
    ScratchFolder folder;
    ChildProcess process;
    std::string logPath;
    std::string stderrPath;
    long long logBytesBefore = 0;
};

std::string StartFailure(const Receiver& receiver, const std::string& what) {
    return receiver.name + " " + what + "; its standard error:\n" + ReadFile(receiver.stderrPath);
}

// valdex4 sends each letter a to p once and waits the answer time-out after each; after p its
// first poll run is over and it sits idle with the port open.
bool AwaitFirstPollRun(const valdex::bench::BenchLine& line, Receiver& receiver,
                       std::string& error) {
    const auto deadline = Clock::now() + kStartLimit;
    std::string sent;
    while (sent.find('p') == std::string::npos) {
        if (Clock::now() >= deadline || HasEnded(receiver.process.pid())) {
            error = StartFailure(receiver,
                                 "did not finish its first poll run (it sent \"" + sent + "\")");
            return false;
        }
        pollfd ready{line.master(), POLLIN, 0};
        char buffer[256];
        if (::poll(&ready, 1, 100) > 0) {
            const ssize_t got = ::read(line.master(), buffer, sizeof buffer);
            if (got > 0)
                sent.append(buffer, static_cast<std::size_t>(got));
        }
    }
    std::this_thread::sleep_for(milliseconds(4 * kAnswerTimeoutMs));
    return true;
}

// valdex4 closes any running copy of the same name when it starts, and the tests start copies
// named valdex4; a copy under a name of its own neither closes them nor is closed by them.
bool StartValdex4(const valdex::bench::BenchLine& line, Receiver& receiver, std::string& error) {
    receiver.name = "valdex4";
    receiver.logPath = receiver.folder.File("log.all");
    receiver.stderrPath = receiver.folder.File("valdex4.stderr");
    const std::string program = receiver.folder.File("valdex4-bench-" + std::to_string(::getpid()));
    std::error_code copyError;
    std::filesystem::copy_file(kValdex4Path, program, copyError);
    if (copyError) {
        error = std::string("cannot copy ") + kValdex4Path + ": " + copyError.message();
        return false;
    }
    if (!WriteValdex4Ini(receiver.folder.path(), line.slavePath(),
                         {{"TIMEOUT", std::to_string(kAnswerTimeoutMs)}})) {
        error = "cannot write valdex4.ini in " + receiver.folder.path();
        return false;
    }
    ProcessSpec launch = Valdex4Spec(receiver.folder.path());
    launch.program = program;
    launch.stderrFile = receiver.stderrPath;
    return receiver.process.Start(launch, error) && AwaitFirstPollRun(line, receiver, error);
}

// picocom quits at the end of its input and prints everything it receives: its input is a FIFO
// it holds open itself (so it never ends) and its output is discarded; exec keeps the process id
// the bench reads. Arguments: the log file, the line, the FIFO.
constexpr const char* kTerminalScript =
    "exec picocom --quiet --baud 9600 --logfile \"$1\" \"$2\" 0<>\"$3\" >/dev/null";

// The terminal is ready once it holds the line open and has made its log file.
bool StartTerminal(const valdex::bench::BenchLine& line, Receiver& receiver, std::string& error) {
    receiver.name = "picocom";
    receiver.logPath = receiver.folder.File("picocom.log");
    receiver.stderrPath = receiver.folder.File("picocom.stderr");
    const std::string input = receiver.folder.File("keyboard");
    if (::mkfifo(input.c_str(), 0600) != 0) {
        error = "cannot make " + input + ": " + std::strerror(errno);
        return false;
    }
    ProcessSpec launch;
    launch.program = "/bin/sh";
    launch.args = {"-c", kTerminalScript, "sh", receiver.logPath, line.slavePath(), input};
    launch.workDir = receiver.folder.path();
    launch.stderrFile = receiver.stderrPath;
    if (!receiver.process.Start(launch, error))
        return false;
    const pid_t pid = receiver.process.pid();
    const auto deadline = Clock::now() + kStartLimit;
    while (!HoldsOpen(pid, line.slavePath()) || !FileExists(receiver.logPath)) {
        if (Clock::now() >= deadline || HasEnded(pid)) {
            error = StartFailure(receiver, "did not open the line (apt-get install picocom)");
            return false;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    // It sets up the line just after opening it; bytes sent before that could be flushed.
    std::this_thread::sleep_for(milliseconds(300));
    return true;
}

struct Sample {
    long long written = 0;
    long long logged = 0; // bytes added to the log since the stream began
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long residentKiB = 0;
};

class Recorder final {
  public:
    explicit Recorder(const Receiver& receiver) : m_receiver(receiver) {}

    Sample Take(long long written) {
        const pid_t pid = m_receiver.process.pid();
        Sample sample;
        sample.written = written;
        sample.logged = FileSize(m_receiver.logPath) - m_receiver.logBytesBefore;
        sample.wallSeconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        sample.cpuSeconds = CpuSeconds(pid);
        sample.residentKiB = ResidentKiB(pid);
        std::printf("%12.2f %12.2f %9.1f %9.2f %9.1f\n", static_cast<double>(sample.written) / kMiB,
                    static_cast<double>(sample.logged) / kMiB, sample.wallSeconds,
                    sample.cpuSeconds, static_cast<double>(sample.residentKiB) / 1024);
        std::fflush(stdout);
        m_samples.push_back(sample);
        return sample;
    }

    const std::vector<Sample>& samples() const { return m_samples; }

  private:
    const Receiver& m_receiver;
    Clock::time_point m_start = Clock::now();
    std::vector<Sample> m_samples;
};

long long NextSamplePoint(long long written, long long total) {
    if (written < kMiB)
        return std::min(kMiB, total);
    return std::min((written / kSampleEvery + 1) * kSampleEvery, total);
}

// Writes as a blocking write would, waiting for room in the line, until the total is written or
// the deadline passes. Samples at 1 MiB, every 8 MiB, at the total and every minute. Returns what
// was written.
long long Stream(const valdex::bench::BenchLine& line, const StreamText& text, long long total,
                 Clock::time_point deadline, Recorder& recorder) {
    long long written = 0;
    long long nextSample = NextSamplePoint(0, total);
    auto nextTimedSample = Clock::now() + kSampleInterval;
    while (written < total && Clock::now() < deadline) {
        if (Clock::now() >= nextTimedSample) {
            recorder.Take(written);
            nextTimedSample += kSampleInterval;
        }
        pollfd room{line.master(), POLLOUT, 0};
        if (::poll(&room, 1, 1000) <= 0)
            continue;
        const auto size = static_cast<std::size_t>(
            std::min<long long>(static_cast<long long>(kWriteSize), nextSample - written));
        const ssize_t put = ::write(line.master(), text.at(written), size);
        if (put <= 0)
            continue;
        written += put;
        if (written == nextSample) {
            recorder.Take(written);
            nextSample = NextSamplePoint(written, total);
        }
    }
    return written;
}

// The receiver has caught up when it has read everything from the line and its CPU time stands
// still for a second. Returns false when the deadline came first.
bool AwaitCatchUp(const valdex::bench::BenchLine& line, pid_t pid, Clock::time_point deadline) {
    constexpr double kIdleCpuSeconds = 0.03;
    double before = CpuSeconds(pid);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = CpuSeconds(pid);
        if (line.Unread() == 0 && now - before <= kIdleCpuSeconds)
            return true;
        before = now;
    }
    return false;
}

struct StopResult {
    std::string how;
    double seconds = 0;
};

StopResult Stop(Receiver& receiver) {
    const auto begin = Clock::now();
    receiver.process.Signal(SIGTERM);
    const ProcessResult result = receiver.process.Wait(kStopLimit);
    StopResult stop;
    stop.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (result.timedOut)
        stop.how = "killed after the stop limit";
    else if (result.exited)
        stop.how = "exit " + std::to_string(result.exitCode);
    else
        stop.how = "signal " + std::to_string(result.signal);
    return stop;
}

const Sample* SampleAt(const std::vector<Sample>& samples, long long written) {
    for (const Sample& sample : samples) {
        if (sample.written == written)
            return &sample;
    }
    return nullptr;
}

void PrintPerMiB(const char* label, double cpuSeconds, double mib) {
    if (mib > 0)
        std::printf("%-28s %.3f\n", label, cpuSeconds / mib);
    else
        std::printf("%-28s -\n", label);
}

struct Summary {
    const Options& options;
    const Receiver& receiver;
    const Sample& start;
    const Sample* firstMiB;
    const Sample& end;
    long long received;
    bool caughtUp;
    StopResult stop;
};

// A receiver stopped at the limit may hold bytes it has read but not yet handled or logged.
const char* LogVerdict(const Summary& run) {
    if (run.end.logged == run.end.written)
        return "equal";
    return run.caughtUp ? "DIFFERENT" : "receiver still behind";
}

void PrintSummary(const Summary& run) {
    const double receivedMiB = static_cast<double>(run.received) / kMiB;
    const double cpu = run.end.cpuSeconds - run.start.cpuSeconds;
    std::printf("\n%-28s %s\n", "receiver", run.receiver.name.c_str());
    std::printf("%-28s %s, %g MiB\n", "stream", StreamName(run.options.kind),
                static_cast<double>(run.options.totalBytes) / kMiB);
    if (!run.caughtUp)
        std::printf("%-28s %s\n", "NOTE", "stopped at the 10-minute limit; figures so far");
    std::printf("%-28s %.2f\n", "MiB received", receivedMiB);
    std::printf("%-28s %.2f\n", "CPU s", cpu);
    PrintPerMiB("CPU s per MiB", cpu, receivedMiB);
    if (run.firstMiB) {
        PrintPerMiB("CPU s per MiB after 1st MiB", run.end.cpuSeconds - run.firstMiB->cpuSeconds,
                    receivedMiB - 1);
        std::printf("%-28s %.1f\n", "RSS MiB at 1 MiB",
                    static_cast<double>(run.firstMiB->residentKiB) / 1024);
    }
    std::printf("%-28s %.1f\n", "RSS MiB at end", static_cast<double>(run.end.residentKiB) / 1024);
    std::printf("%-28s %.1f\n", "wall s", run.end.wallSeconds);
    std::printf("%-28s %lld\n", "bytes written", run.end.written);
    std::printf("%-28s %lld (%s)\n", "log bytes from the stream", run.end.logged, LogVerdict(run));
    std::printf("%-28s %s, %.1f s after SIGTERM\n", "stop", run.stop.how.c_str(), run.stop.seconds);
}

int Run(const Options& options) {
    valdex::bench::BenchLine line;
    Receiver receiver;
    std::string error;
    const bool started =
        line.Open(error) && (options.reference ? StartTerminal(line, receiver, error)
                                               : StartValdex4(line, receiver, error));
    if (!started) {
        std::fprintf(stderr, "receive_path_bench: %s\n", error.c_str());
        return 1;
    }
    receiver.logBytesBefore = FileSize(receiver.logPath);
    std::printf("%s, %s, %g MiB, in %s\n", receiver.name.c_str(), StreamName(options.kind),
                static_cast<double>(options.totalBytes) / kMiB, receiver.folder.path().c_str());
    std::printf("%12s %12s %9s %9s %9s\n", "written MiB", "logged MiB", "wall s", "CPU s",
                "RSS MiB");
    Recorder recorder(receiver);
    const Sample start = recorder.Take(0);
    const auto deadline = Clock::now() + kRunLimit;
    const StreamText text(StreamCycle(options.kind));
    const long long written = Stream(line, text, options.totalBytes, deadline, recorder);
    const bool caughtUp = AwaitCatchUp(line, receiver.process.pid(), deadline);
    const long long received = written - line.Unread();
    const Sample end = recorder.Take(written);
    const Sample* firstMiB = SampleAt(recorder.samples(), kMiB);
    const StopResult stop = Stop(receiver);
    PrintSummary({options, receiver, start, firstMiB, end, received, caughtUp, stop});
    return caughtUp ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "receive_path_bench: %s\n%s", error.c_str(), kUsage);
        return 1;
    }
    return Run(options);
}
