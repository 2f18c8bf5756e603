// The door-unit simulator on its own, driven over its pseudo-terminal the way valdex4 drives it.
#include "tests/e2e/harness.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace valdex::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kPatience = 5s; // the most an expected reply may take
constexpr milliseconds kQuiet = 400ms; // how long "nothing more comes" is watched

// What valdex4 makes of one read: 7 bits, up to the first NUL, then CR -> CR LF, then
// LF LF -> LF.
std::string Cleaned(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        const char clean = static_cast<char>(byte & 0x7f);
        if (clean == '\0')
            break;
        text += clean;
    }
    std::string crlf;
    for (char byte : text)
        crlf += byte == '\r' ? std::string("\r\n") : std::string(1, byte);
    std::string result;
    for (std::size_t at = 0; at < crlf.size(); ++at) {
        result += crlf[at];
        if (crlf[at] == '\n' && at + 1 < crlf.size() && crlf[at + 1] == '\n')
            ++at;
    }
    return result;
}

// The collector's end of the line: the slave side, raw, read one read at a time.
class LineClient final {
  public:
    explicit LineClient(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios settings{};
        if (m_fd >= 0 && tcgetattr(m_fd, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~LineClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool lineGone() const { return m_gone; }

    void Send(std::string_view bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The bytes of one read; empty if nothing comes within wait or the device is gone.
    std::string ReadOnce(milliseconds wait) {
        pollfd fd{m_fd, POLLIN, 0};
        if (m_gone || ::poll(&fd, 1, static_cast<int>(wait.count())) <= 0)
            return {};
        char buffer[4096];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            m_gone = got == 0 || errno == EIO;
            return {};
        }
        return std::string(buffer, static_cast<std::size_t>(got));
    }

    // Reads until size bytes have come (or patience runs out), one entry per read.
    std::vector<std::string> ReadBytes(std::size_t size) {
        std::vector<std::string> reads;
        std::size_t total = 0;
        const auto deadline = Clock::now() + kPatience;
        while (total < size && Clock::now() < deadline && !m_gone) {
            std::string read = ReadOnce(10ms);
            total += read.size();
            if (!read.empty())
                reads.push_back(std::move(read));
        }
        return reads;
    }

    // Everything that comes until the line has been quiet for a while.
    std::string ReadUntilQuiet() {
        std::string text;
        for (std::string read = ReadOnce(kQuiet); !read.empty(); read = ReadOnce(kQuiet))
            text += read;
        return text;
    }

    // Sends the bytes and returns the reply of size bytes, joined.
    std::string Ask(std::string_view bytes, std::size_t replySize) {
        Send(bytes);
        std::string reply;
        for (const std::string& read : ReadBytes(replySize))
            reply += read;
        return reply;
    }

  private:
    int m_fd;
    bool m_gone = false;
};

std::string Joined(const std::vector<std::string>& reads) {
    std::string text;
    for (const std::string& read : reads)
        text += read;
    return text;
}

constexpr char kEcho[] = "\r\na>";
constexpr std::size_t kEchoSize = 4;
constexpr std::size_t kTimeReplySize = 18; // "T", the time, CR LF, "?"
constexpr std::size_t kEntryLineSize = 15; // "ddd\thh:00\tccc\r\n"

class DoorsimTest : public ::testing::Test {
  protected:
    void StartSim(const std::string& scenario, const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(m_sim.Start(scenario, args)) << m_sim.Log();
        m_client = std::make_unique<LineClient>(m_sim.slavePath());
        ASSERT_TRUE(m_client->isOpen());
    }
    LineClient& client() { return *m_client; }

    Doorsim m_sim;
    std::unique_ptr<LineClient> m_client;
};

// ---- The echo of a unit's letter

struct EchoCase {
    const char* name;
    const char* scenario;
    char letter;
    std::vector<std::string> reads; // one entry per read; none when nothing answers
};

void PrintTo(const EchoCase& row, std::ostream* out) {
    *out << row.name;
}

class Echo : public DoorsimTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(Echo, ComesAsTheseReads) {
    const EchoCase& row = GetParam();
    StartSim(row.scenario);

    client().Send(std::string(1, row.letter));
    const std::vector<std::string> reads = client().ReadBytes(Joined(row.reads).size());

    EXPECT_EQ(reads, row.reads);
    EXPECT_EQ(client().ReadUntilQuiet(), "");
}

const EchoCase kEchoCases[] = {
    {"UnitA", "unit a\n", 'a', {"\r\na>"}},
    {"UnitPAmongOthers", "unit a\nunit p\n", 'p', {"\r\np>"}},
    {"NoUnitWithTheLetter", "unit a\n", 'c', {}},
    {"SilentUnit", "unit b silent\n", 'b', {}},
    {"SplitEcho", "unit a split-echo\n", 'a', {"\r\n", "a>"}},
    {"NoiseBeforeTheEcho", "unit a noise\n", 'a', {"#\xa3*", "\r\na>"}},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, Echo, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// valdex4 takes an echo from a read of exactly 4 bytes whose cleaned text has the letter second
// to last.
TEST(EchoFraming, KeepsTheLetterSecondToLastAfterTheCollectorsCleaning) {
    const std::string cleaned = Cleaned(kEcho);
    ASSERT_EQ(std::string(kEcho).size(), kEchoSize);
    ASSERT_GE(cleaned.size(), 2u);
    EXPECT_EQ(cleaned[cleaned.size() - 2], 'a');
}

// ---- The time text answered to "T"

struct TimeCase {
    const char* name;
    const char* unit;
    const char* timeText; // empty: no answer
};

void PrintTo(const TimeCase& row, std::ostream* out) {
    *out << row.name;
}

class TimeReply : public DoorsimTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeReply, CarriesTheUnitClockInCharactersTwoToFifteen) {
    const TimeCase& row = GetParam();
    StartSim(std::string("clock-start 2004-12-31 23:58:00\nunit ") + row.unit + "\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    const std::string expected = row.timeText;
    if (expected.empty()) {
        client().Send("T");
        EXPECT_EQ(client().ReadUntilQuiet(), "");
        return;
    }
    const std::string reply = client().Ask("T", kTimeReplySize);
    const std::string cleaned = Cleaned(reply);
    ASSERT_GE(cleaned.size(), 15u) << reply;
    EXPECT_EQ(cleaned.substr(1, 14), expected);
    EXPECT_EQ(cleaned.find('>'), std::string::npos);
}

const TimeCase kTimeCases[] = {
    {"SameAsPc", "a", "2004:365:23:58"},
    {"FiveMinutesBehind", "a offset=-5", "2004:365:23:53"},
    {"AheadIntoTheNextYear", "a offset=3", "2005:000:00:01"},
    {"AYearBehind", "a offset=-527040", "2003:364:23:58"},
    {"MuteAfterT", "a mute-after-t", ""},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, TimeReply, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Setting the clock: one echo per character, then the prompt

struct ClockSetCase {
    const char* name;
    const char* unit;
    const char* lastReply;
};

void PrintTo(const ClockSetCase& row, std::ostream* out) {
    *out << row.name;
}

class ClockSetting : public DoorsimTest, public ::testing::WithParamInterface<ClockSetCase> {};

TEST_P(ClockSetting, EchoesEachCharacterAndThenTakesTheTime) {
    const ClockSetCase& row = GetParam();
    StartSim(std::string("unit ") + row.unit + "\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);

    const std::string newTime = "2010:100:12:30";
    for (std::size_t at = 0; at + 1 < newTime.size(); ++at) {
        client().Send(newTime.substr(at, 1));
        EXPECT_EQ(client().ReadOnce(kPatience), newTime.substr(at, 1)) << "character " << at;
    }
    const std::string lastReply = row.lastReply;
    EXPECT_EQ(client().Ask(newTime.substr(13), lastReply.size()), lastReply);
    EXPECT_EQ(client().ReadUntilQuiet(), "");

    EXPECT_EQ(Cleaned(client().Ask("T", kTimeReplySize)).substr(1, 14), newTime);
}

const ClockSetCase kClockSetCases[] = {
    {"PromptWithTheLastEcho", "a", "0\r\n>"},
    {"NoClockPrompt", "a no-clock-prompt", "0"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, ClockSetting, ::testing::ValuesIn(kClockSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When notifications run together, valdex4 may send clock characters before their echoes came.
TEST_F(DoorsimTest, ClockCharactersSentTogetherAreEachEchoed) {
    StartSim("unit a\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);

    EXPECT_EQ(client().Ask("2010:100:12:30", 17), "2010:100:12:30\r\n>");
}

// ---- The dump

struct DumpCase {
    const char* name;
    const char* unit;
    char command;
    const char* text;
};

void PrintTo(const DumpCase& row, std::ostream* out) {
    *out << row.name;
}

class DumpReply : public DoorsimTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpReply, IsExactlyThisText) {
    const DumpCase& row = GetParam();
    StartSim(std::string("clock-start 2005-01-01 01:20:00\nunit ") + row.unit + "\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    const std::string expected = row.text;
    const std::string text = client().Ask(std::string(1, row.command), expected.size());

    EXPECT_EQ(text, expected);
    EXPECT_EQ(client().ReadUntilQuiet(), "");
    EXPECT_EQ(Cleaned(text), text) << "the collector's cleaning must not change the layout";
}

const DumpCase kDumpCases[] = {
    {"Version1PowerOutIs255", "a version=1 hours=3 overlap=1 counts=7,8,9,10 power-out=2", 'D',
     "D\r\nUNIT a H=004\r\n"
     "365\t21:00\t007\r\n365\t22:00\t255\r\n365\t23:00\t009\r\n000\t00:00\t010\r\n"
     "END>"},
    {"Version2PowerOutKeepsItsCountAndIsMarked",
     "a version=2 hours=3 overlap=1 counts=7,8,9,10 power-out=2", 'A',
     "A\r\nUNIT a H=004\r\n"
     "365\t21:00\t007\r\n365\t22:00\t008\tX\r\n365\t23:00\t009\r\n000\t00:00\t010\r\n"
     "END>"},
    {"DefaultCountsCountUp", "a hours=2", 'D',
     "D\r\nUNIT a H=002\r\n365\t23:00\t001\r\n000\t00:00\t002\r\nEND>"},
    {"CountsCycle", "a hours=3 counts=5,6", 'D',
     "D\r\nUNIT a H=003\r\n365\t22:00\t005\r\n365\t23:00\t006\r\n000\t00:00\t005\r\nEND>"},
    {"ClockOffsetMovesTheLabels", "a hours=1 offset=120", 'D',
     "D\r\nUNIT a H=001\r\n000\t02:00\t001\r\nEND>"},
    {"NoEntries", "a hours=0", 'D', "D\r\nUNIT a H=000\r\nEND>"},
    {"NoDumpPrompt", "a hours=2 no-dump-prompt", 'D',
     "D\r\nUNIT a H=002\r\n365\t23:00\t001\r\n000\t00:00\t002\r\n"},
    {"BadLineHasHour24", "a hours=3 bad-line=2", 'D',
     "D\r\nUNIT a H=003\r\n365\t22:00\t001\r\n365\t24:00\t002\r\n000\t00:00\t003\r\nEND>"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, DumpReply, ::testing::ValuesIn(kDumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// valdex4 drops the first 17 characters as the head and the last 4 as the tail.
TEST_F(DoorsimTest, DumpHeadIs17CharactersAndTheOnlyPromptEndsTheTail) {
    StartSim("unit a hours=30\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    client().Send("D");
    const std::string text = client().ReadUntilQuiet();

    ASSERT_GT(text.size(), 21u);
    EXPECT_EQ(text.substr(0, 17), "D\r\nUNIT a H=030\r\n");
    EXPECT_EQ(text.substr(text.size() - 4), "END>");
    EXPECT_EQ(text.find('>'), text.size() - 1);
}

// ---- Hang-up, speed, loopback, counters

TEST_F(DoorsimTest, HangUpEndsTheLineHalfwayThroughTheDump) {
    ScratchFolder folder;
    const std::string link = folder.File("tty");
    StartSim("unit a hours=4 hang-up\n", {"--link", link});
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    client().Send("D");
    const std::string half = "D\r\nUNIT a H=004\r\n";
    const std::string text = Joined(client().ReadBytes(half.size() + 2 * kEntryLineSize));

    EXPECT_EQ(text.substr(0, half.size()), half);
    EXPECT_EQ(text.size(), half.size() + 2 * kEntryLineSize) << text;
    EXPECT_EQ(client().ReadUntilQuiet(), "");
    EXPECT_TRUE(client().lineGone());
    EXPECT_TRUE(m_sim.WaitForExit(kPatience)) << m_sim.Log();
    EXPECT_FALSE(FileExists(m_sim.slavePath()));
    EXPECT_FALSE(FileExists(link));
}

TEST_F(DoorsimTest, SpeedSlowsLongRepliesButKeepsTheEchoWhole) {
    StartSim("speed 960\nunit a hours=20\n");
    client().Send("a");
    EXPECT_EQ(client().ReadOnce(kPatience), kEcho);

    const auto start = Clock::now();
    client().Send("D");
    const std::vector<std::string> reads = client().ReadBytes(17 + 20 * kEntryLineSize + 4);
    const auto elapsed = Clock::now() - start;

    const std::string text = Joined(reads);
    EXPECT_EQ(text.size(), 17 + 20 * kEntryLineSize + 4);
    EXPECT_EQ(text.substr(text.size() - 4), "END>");
    EXPECT_GT(reads.size(), 1u);
    EXPECT_GE(elapsed, 250ms) << "321 bytes at 960 bytes a second";
}

TEST_F(DoorsimTest, LoopbackEchoesEveryByte) {
    StartSim("loopback\n");

    EXPECT_EQ(client().Ask("abT\x81", 4), "abT\x81");
    ASSERT_TRUE(m_sim.Stop());
    EXPECT_EQ(m_sim.Calls()['a'], 1);
    EXPECT_EQ(m_sim.Calls()['T'], 1);
}

TEST_F(DoorsimTest, CountsEveryCallOfEachLetterAndCommand) {
    StartSim("unit a hours=1\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);
    client().Send("p");
    client().Send("p");
    client().Send("b");

    ASSERT_TRUE(m_sim.Stop());
    std::map<char, int> calls = m_sim.Calls();
    EXPECT_EQ(calls['a'], 2);
    EXPECT_EQ(calls['b'], 1);
    EXPECT_EQ(calls['p'], 2);
    EXPECT_EQ(calls['c'], 0);
    EXPECT_EQ(calls['T'], 1);
    EXPECT_EQ(calls['D'], 0);
}

TEST_F(DoorsimTest, TheLineOutlivesTheCollectorClosingAndReopeningIt) {
    StartSim("unit a\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    m_client.reset();
    std::this_thread::sleep_for(100ms);
    m_client = std::make_unique<LineClient>(m_sim.slavePath());
    ASSERT_TRUE(client().isOpen());

    EXPECT_EQ(client().Ask("a", kEchoSize), kEcho);
    EXPECT_TRUE(m_sim.running());
}

// ---- Start and end of the simulator

TEST_F(DoorsimTest, ScenarioFilesTakeCommentsBlankLinesAndCrLf) {
    StartSim("# two units\r\n\r\n  unit a version=2 hours=1 power-out=1  \r\nunit c silent\r\n"
             "clock-start 2005-01-01 01:20:00\r\n");

    EXPECT_EQ(client().Ask("a", kEchoSize), kEcho);
    const std::string dump = "D\r\nUNIT a H=001\r\n000\t00:00\t001\tX\r\nEND>";
    EXPECT_EQ(client().Ask("D", dump.size()), dump);
    client().Send("c");
    EXPECT_EQ(client().ReadUntilQuiet(), "");
}

TEST_F(DoorsimTest, TermLeavesCleanlyAndRemovesTheLink) {
    ScratchFolder folder;
    const std::string link = folder.File("tty");
    StartSim("unit a\n", {"--link", link});
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, m_sim.slavePath());

    EXPECT_TRUE(m_sim.Stop()) << m_sim.Log();
    EXPECT_FALSE(FileExists(link));
}

TEST_F(DoorsimTest, ExitsByItselfWhenIdle) {
    StartSim("unit a\n", {"--exit-after-idle", "1"});

    EXPECT_TRUE(m_sim.WaitForExit(30s)) << m_sim.Log();
}

TEST(DoorsimStart, RefusesToReplaceAFileThatIsNoLink) {
    ScratchFolder folder;
    const std::string path = folder.File("tty");
    ASSERT_TRUE(WriteFile(path, "keep"));
    ProcessSpec launch;
    launch.program = kDoorsimPath;
    launch.args = {"--link", path};

    const ProcessResult result = RunProcess(launch, kPatience);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.stderrText.find("is not a symlink"), std::string::npos) << result.stderrText;
    EXPECT_EQ(ReadFile(path), "keep");
}

struct BadStartCase {
    const char* name;
    std::vector<std::string> args;
    const char* scenario; // written to a file given with --scenario when not empty
    const char* message;
};

void PrintTo(const BadStartCase& row, std::ostream* out) {
    *out << row.name;
}

class BadStart : public ::testing::TestWithParam<BadStartCase> {};

TEST_P(BadStart, ExitsWith2AndSaysWhy) {
    const BadStartCase& row = GetParam();
    ScratchFolder folder;
    ProcessSpec launch;
    launch.program = kDoorsimPath;
    if (*row.scenario) {
        ASSERT_TRUE(WriteFile(folder.File("scenario"), row.scenario));
        launch.args = {"--scenario", folder.File("scenario")};
    }
    launch.args.insert(launch.args.end(), row.args.begin(), row.args.end());

    const ProcessResult result = RunProcess(launch, kPatience);

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stdoutText, "") << "no line is opened";
    EXPECT_NE(result.stderrText.find(row.message), std::string::npos) << result.stderrText;
}

const BadStartCase kBadStartCases[] = {
    {"LetterOutOfRange", {"--unit", "q"}, "", "a unit begins with its letter"},
    {"UnknownVersion", {"--unit", "a version=3"}, "", "bad setting \"version=3\""},
    {"UnknownFault", {"--unit", "a sleepy"}, "", "bad setting \"sleepy\""},
    {"PowerOutBeyondTheEntries", {"--unit", "a hours=2 power-out=3"}, "", "power-out position"},
    {"BadLineBeyondTheEntries", {"--unit", "a hours=2 bad-line=3"}, "", "bad-line beyond"},
    {"TooManyEntries", {"--unit", "a hours=900 overlap=100"}, "", "exceed 999"},
    {"UnitTwice", {"--unit", "a", "--unit", "a hours=2"}, "", "given twice"},
    {"LoopbackWithUnits", {"--loopback", "--unit", "a"}, "", "loopback"},
    {"SpeedNotANumber", {"--speed", "fast"}, "", "speed must be"},
    {"ClockStartBadMonth", {"--clock-start", "2005-13-01 00:00:00"}, "", "clock-start must read"},
    {"MissingValue", {"--unit"}, "", "--unit needs a value"},
    {"UnknownOption", {"--frobnicate"}, "", "unknown option \"--frobnicate\""},
    {"MissingScenarioFile", {"--scenario", "/nonexistent/scenario"}, "", "cannot read scenario"},
    {"ScenarioLineNamed", {}, "unit a\n\nspeed x\n", "line 3: speed must be"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, BadStart, ::testing::ValuesIn(kBadStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
