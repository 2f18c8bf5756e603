// The door-unit simulator on its own, driven over its pseudo-terminal the way valdex4 drives it.
#include "tests/e2e/harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string_view>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace valdex::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds failing runs only: the read loops stop as soon as the expected bytes are there, so a
// passing test does not wait this long.
constexpr milliseconds kPatience = 5s; // the most an expected reply may take
// A check that nothing comes costs at least this wait. A pause inside a reply that is longer than
// this makes ReadUntilQuiet return early, so tests of slow lines read by byte count with ReadBytes
// or Ask instead.
constexpr milliseconds kQuiet = 400ms; // how long "nothing more comes" is watched

// What valdex4 makes of one read: 7 bits, up to the first NUL, then CR -> CR LF, then
// LF LF -> LF.
std::string Cleaned(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        // The mask comes before the NUL test, so a byte 0x80 ends the text as a plain NUL does,
        // and noise such as 0xa3 becomes '#'.
        const char clean = static_cast<char>(byte & 0x7f);
        if (clean == '\0')
            break;
        text += clean;
    }
    // For the echo "\r\na>" the CR grows to CR LF in front of the LF already there, giving
    // "\r\n\na>". The loop after it folds the two LFs into one, and the text is "\r\na>" again,
    // still four characters.
    std::string crlf;
    for (char byte : text)
        crlf += byte == '\r' ? std::string("\r\n") : std::string(1, byte);
    std::string result;
    for (std::size_t at = 0; at < crlf.size(); ++at) {
        result += crlf[at];
        // A pair is folded once and not looked at again: three LFs in a row leave two.
        if (crlf[at] == '\n' && at + 1 < crlf.size() && crlf[at + 1] == '\n')
            ++at;
    }
    return result;
}

// The collector's end of the line: the slave side, raw, read one read at a time.
class LineClient final {
  public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // With O_NONBLOCK a read that finds nothing returns at once, so all waiting is done by poll. A
    // failed open leaves m_fd at -1, which isOpen reports.
    explicit LineClient(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios settings{};
        if (m_fd >= 0 && tcgetattr(m_fd, &settings) == 0) {
            // Without raw mode the terminal driver would hold input back until a line ends, echo
            // the simulator's bytes back to it and turn CR into LF, and no test here could compare
            // exact bytes.
            cfmakeraw(&settings);
            tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~LineClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The destructor closes the descriptor, so a copy would close it a second time, perhaps after
    // the number has been given to another file.
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Turns true only when a read meets the closed line, so read at least once after the expected
    // hang-up before asking.
    bool lineGone() const { return m_gone; }

    // A failed assertion leaves only this function, not the calling test, which then goes on to
    // fail on the missing reply. A short write counts as a failure too, as the descriptor does not
    // block.
    void Send(std::string_view bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The bytes of one read; empty if nothing comes within wait or the device is gone.
    std::string ReadOnce(milliseconds wait) {
        // A hang-up also wakes poll, with no data to read, and the read below then tells which it
        // was. A timeout and a poll error both end as an empty string.
        pollfd fd{m_fd, POLLIN, 0};
        if (m_gone || ::poll(&fd, 1, static_cast<int>(wait.count())) <= 0)
            return {};
        char buffer[4096];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            // End of file and EIO mean the other side is closed. Other errors, such as EAGAIN,
            // leave the flag alone so that a later read can still succeed.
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
            // The short wait lets the loop look at the deadline and the hang-up flag again every
            // few milliseconds.
            std::string read = ReadOnce(10ms);
            total += read.size();
            if (!read.empty())
                reads.push_back(std::move(read));
        }
        return reads;
    }

    // Everything that comes until the line has been quiet for a while, or patience runs out.
    std::string ReadUntilQuiet() {
        // The deadline matters for lines that never fall quiet, such as a babbling one or an
        // endless dump, where waiting for silence alone would not end.
        std::string text;
        const auto deadline = Clock::now() + kPatience;
        for (std::string read = ReadOnce(kQuiet); !read.empty() && Clock::now() < deadline;
             read = ReadOnce(kQuiet))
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
    // Once set it stays set, and ReadOnce then returns at once without waiting.
    bool m_gone = false;
};

std::string Joined(const std::vector<std::string>& reads) {
    std::string text;
    for (const std::string& read : reads)
        text += read;
    return text;
}

constexpr char kEcho[] = "\r\na>";
// CR, LF, the letter and the prompt, without the array's closing NUL.
constexpr std::size_t kEchoSize = 4;
// 1 + 14 + 2 + 1 characters; the time, as in "2004:365:23:58", is 14 long.
constexpr std::size_t kTimeReplySize = 18; // "T", the time, CR LF, "?"
// 3 + 1 + 5 + 1 + 3 + 2 characters. An entry marked with a tab and X is two longer, so sizes built
// from this constant hold only for dumps without such marks.
constexpr std::size_t kEntryLineSize = 15; // "ddd\thh:00\tccc\r\n"

// Noise can be taken out of a reply afterwards only because none of these bytes occurs in an echo,
// a time, a prompt or a dump line.
constexpr char kNoiseBytes[] = "#*~%\xa3"; // what a babbling line sends

std::string WithoutNoise(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        // The view stops before the array's closing NUL, so a NUL on the line does not count as
        // noise and stays visible to the test.
        if (std::string_view(kNoiseBytes).find(byte) == std::string_view::npos)
            text += byte;
    }
    return text;
}

// Reads until size bytes have come, leaving out noise when dropNoise is set.
std::string ReadAnswer(LineClient& client, std::size_t size, bool dropNoise) {
    // The size counts what is left after the noise is removed, so on a babbling line many more raw
    // bytes may be read than are asked for.
    std::string text;
    const auto deadline = Clock::now() + kPatience;
    while (text.size() < size && Clock::now() < deadline) {
        const std::string read = client.ReadOnce(10ms);
        text += dropNoise ? WithoutNoise(read) : read;
    }
    return text;
}

// Undoes the escapes of doorsim's --trace: \r, \n, \t and \xHH.
std::string Unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[at] != '\\' || at + 1 == text.size()) {
            bytes += text[at];
            continue;
        }
        const char kind = text[++at];
        // Here at stands on the x, and both digits must exist behind it. In "\x81" it is 1 and the
        // length is 4, so index 3 is the second digit; the digits give 129, the byte 0x81.
        if (kind == 'x' && at + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else
            bytes += kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : kind;
    }
    return bytes;
}

// The writes in doorsim's --trace log that followed the last read, one entry per write.
std::vector<std::string> WritesAfterLastRead(const std::string& log) {
    const std::string wrote = "doorsim -> ";
    std::vector<std::string> writes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("doorsim <- ", 0) == 0)
            writes.clear();
        else if (line.rfind(wrote, 0) == 0)
            writes.push_back(Unescaped(std::string_view(line).substr(wrote.size())));
    }
    return writes;
}

// The entries must not be empty, as back and front have no meaning on an empty string. The loop
// bound is written as a sum so that an empty list does not wrap around.
bool SomeReadEndsInCrAndTheNextStartsWithLf(const std::vector<std::string>& reads) {
    for (std::size_t at = 0; at + 1 < reads.size(); ++at) {
        if (reads[at].back() == '\r' && reads[at + 1].front() == '\n')
            return true;
    }
    return false;
}

// The largest resident memory the process has had so far, in KiB; -1 when unknown.
long PeakResidentKiB(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

class DoorsimTest : public ::testing::Test {
  protected:
    // Has to run before client() is used, as m_client is null until then. A failed assertion in
    // here ends only this function.
    void StartSim(const std::string& scenario, const std::vector<std::string>& args = {},
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
        ASSERT_TRUE(m_sim.Start(scenario, args, env)) << m_sim.Log();
        m_client = std::make_unique<LineClient>(m_sim.slavePath());
        ASSERT_TRUE(m_client->isOpen());
    }
    LineClient& client() { return *m_client; }

    // Members are destroyed in reverse order, so the client closes its end of the line before the
    // simulator object goes.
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

// GoogleTest finds this overload by the argument's type and prints the row's name for a failing
// case instead of the raw bytes of the struct. The other PrintTo functions below serve the same
// purpose.
void PrintTo(const EchoCase& row, std::ostream* out) {
    *out << row.name;
}

class Echo : public DoorsimTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(Echo, ComesAsTheseReads) {
    const EchoCase& row = GetParam();
    StartSim(row.scenario);

    client().Send(std::string(1, row.letter));
    // For a row without reads the size is 0 and this returns at once; the quiet check at the end
    // is then what proves that nothing answered.
    const std::vector<std::string> reads = client().ReadBytes(Joined(row.reads).size());

    // Compares the list and not the joined text, so the same bytes cut at another place fail.
    EXPECT_EQ(reads, row.reads);
    EXPECT_EQ(client().ReadUntilQuiet(), "");
}

// In SplitEcho neither read is four bytes long, although together they make a whole echo. In
// NoiseBeforeTheEcho the noise comes in a read of its own, and the echo after it is still a read
// of exactly four.
const EchoCase kEchoCases[] = {
    {"UnitA", "unit a\n", 'a', {"\r\na>"}},
    {"UnitPAmongOthers", "unit a\nunit p\n", 'p', {"\r\np>"}},
    {"NoUnitWithTheLetter", "unit a\n", 'c', {}},
    {"SilentUnit", "unit b silent\n", 'b', {}},
    {"SplitEcho", "unit a split-echo\n", 'a', {"\r\n", "a>"}},
    {"NoiseBeforeTheEcho", "unit a noise\n", 'a', {"#\xa3*", "\r\na>"}},
};
// The row's name becomes part of the test's name, so it must be unique within its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Doorsim, Echo, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// valdex4 takes an echo from a read of exactly 4 bytes whose cleaned text has the letter second
// to last.
TEST(EchoFraming, KeepsTheLetterSecondToLastAfterTheCollectorsCleaning) {
    // The cleaned text is again "\r\na>", four characters long, so the index checked below is 2,
    // the letter.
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
    // There is no reply size to wait for here, so the test sends the command and watches for
    // silence.
    if (expected.empty()) {
        client().Send("T");
        EXPECT_EQ(client().ReadUntilQuiet(), "");
        return;
    }
    const std::string reply = client().Ask("T", kTimeReplySize);
    const std::string cleaned = Cleaned(reply);
    // The substr below needs the leading "T" and the 14 characters of the time.
    ASSERT_GE(cleaned.size(), 15u) << reply;
    EXPECT_EQ(cleaned.substr(1, 14), expected);
    EXPECT_EQ(cleaned.find('>'), std::string::npos);
}

// Days count from 000. 2004 is a leap year, so 31 December is day 365. Three minutes after 23:58
// is 00:01 on day 000 of 2005. The offset of -527040 minutes is 366 days of 1440 minutes, which
// leads to 31 December 2003, day 364.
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
    // The time characters are a setting only after "T" has been answered, so the clock is read
    // first, as valdex4 does.
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);

    const std::string newTime = "2010:100:12:30";
    // Sends 13 of the 14 characters. The last one is left for below because its echo may arrive
    // together with the prompt.
    for (std::size_t at = 0; at + 1 < newTime.size(); ++at) {
        client().Send(newTime.substr(at, 1));
        // The whole read must equal the one character, so a doubled echo or an early prompt fails
        // at the position where it happens.
        EXPECT_EQ(client().ReadOnce(kPatience), newTime.substr(at, 1)) << "character " << at;
    }
    const std::string lastReply = row.lastReply;
    // substr(13) is the final "0". With a prompt the reply is "0\r\n>", without one just "0", and
    // the quiet check after it shows that no late prompt follows.
    EXPECT_EQ(client().Ask(newTime.substr(13), lastReply.size()), lastReply);
    EXPECT_EQ(client().ReadUntilQuiet(), "");

    // Reading the clock back proves that the setting was taken, also by the unit that sent no
    // prompt.
    EXPECT_EQ(Cleaned(client().Ask("T", kTimeReplySize)).substr(1, 14), newTime);
}

const ClockSetCase kClockSetCases[] = {
    {"PromptWithTheLastEcho", "a", "0\r\n>"},
    {"NoClockPrompt", "a no-clock-prompt", "0"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, ClockSetting, ::testing::ValuesIn(kClockSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The unit clock across daylight saving changes

struct UnitClockCase {
    const char* name;
    const char* zone;
    // A local time would not do here: 02:30 on the night Berlin's clocks go back happens twice.
    const char* clockStart; // "@SECONDS": an instant, unambiguous in any zone
    const char* unit;
    const char* setting; // the time valdex4 sends after reading the clock; empty for none
    const char* timeText;
    const char* entries; // the dump's entry lines
};

void PrintTo(const UnitClockCase& row, std::ostream* out) {
    *out << row.name;
}

class UnitClock : public DoorsimTest, public ::testing::WithParamInterface<UnitClockCase> {};

// The clock knows no daylight saving: valdex4 set it to the local time at the previous
// collection, `hours` hours before the start, and it has run on linearly since. The stored hours
// keep the labels of that frame, also after valdex4 sets the clock again.
TEST_P(UnitClock, RunsOnInTheFrameOfThePreviousCollection) {
    // SetBeforeSpringsChangeReadAfterIt as an example: the start is 03:30 CEST, which is 01:30
    // UTC. Two hours earlier it was 00:30 CET, the time the clock was set to. Two hours on it
    // shows 02:30 and not 03:30, and the full hours stored are 00:00 and 01:00. 29 March is day
    // 087 counted from zero.
    const UnitClockCase& row = GetParam();
    // The zone goes into the simulator's environment; the test process keeps its own.
    StartSim(std::string("clock-start ") + row.clockStart + "\nunit " + row.unit + "\n", {},
             {{"TZ", row.zone}});
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    EXPECT_EQ(Cleaned(client().Ask("T", kTimeReplySize)).substr(1, 14), row.timeText);
    const std::string setting = row.setting;
    if (!setting.empty()) {
        // The three extra bytes are the CR, LF and prompt after the last echo.
        ASSERT_EQ(client().Ask(setting, setting.size() + 3), setting + "\r\n>");
        EXPECT_EQ(Cleaned(client().Ask("T", kTimeReplySize)).substr(1, 14), setting);
        ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    }
    // With offset=-5 at 03:02 CEST the undrifted clock would show 02:02 and the drifted one shows
    // 01:57, so the last full hour is labelled 00:00. Once valdex4 has set the clock the drift is
    // gone and the same hour is labelled 01:00. The summer-time step still does not enter the
    // labels.
    const std::string entries = row.entries;
    char head[32];
    // H is the number of entry lines, taken from the expected text so that a row cannot contradict
    // itself.
    std::snprintf(head, sizeof head, "D\r\nUNIT a H=%03d\r\n",
                  static_cast<int>(std::count(entries.begin(), entries.end(), '\n')));
    const std::string dump = head + entries + "END>";
    EXPECT_EQ(client().Ask("D", dump.size()), dump);
}

// 2026-03-29: Berlin skips 02:00 to 03:00 at 01:00 UTC. 2026-10-25: Berlin repeats 02:00 to
// 03:00, from 01:00 UTC. 2026-10-04: Lord Howe Island skips 02:00 to 02:30 at 15:30 UTC.
const UnitClockCase kUnitClockCases[] = {
    {"SetBeforeSpringsChangeReadAfterIt", "Europe/Berlin", "@1774747800", // 03:30 CEST
     "a hours=2", "", "2026:087:02:30", "087\t00:00\t001\r\n087\t01:00\t002\r\n"},
    {"NewSettingKeepsTheLabels", "Europe/Berlin", "@1774747800", "a hours=2", "2026:087:03:30",
     "2026:087:02:30", "087\t00:00\t001\r\n087\t01:00\t002\r\n"},
    {"SetInTheFirstRepeatedHourReadInTheSecond", "Europe/Berlin", "@1792891800", // 02:30 CET
     "a hours=1", "2026:297:02:30", "2026:297:03:30", "297\t02:00\t001\r\n"},
    {"DriftMovesTheLabelsUntilTheClockIsSet", "Europe/Berlin", "@1774746120", // 03:02 CEST
     "a hours=2 offset=-5", "", "2026:087:01:57", "086\t23:00\t001\r\n087\t00:00\t002\r\n"},
    {"SettingLeavesTheDriftOutOfTheLabels", "Europe/Berlin", "@1774746120", "a hours=2 offset=-5",
     "2026:087:03:02", "2026:087:01:57", "087\t00:00\t001\r\n087\t01:00\t002\r\n"},
    {"HalfHourChange", "Australia/Lord_Howe", "@1791042300", // 02:45 +11:00
     "a hours=1", "", "2026:276:02:15", "276\t01:00\t001\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, UnitClock, ::testing::ValuesIn(kUnitClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When notifications run together, valdex4 may send clock characters before their echoes came.
TEST_F(DoorsimTest, ClockCharactersSentTogetherAreEachEchoed) {
    StartSim("unit a\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);

    // 14 echoes and the three bytes of CR LF and prompt. The exact text also shows that the echoes
    // keep their order.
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
    // At 01:20 the last full hour is 00:00 of day 000, and the hours before it fall on day 365 of
    // the leap year 2004. Each dump of more than one hour thus crosses the turn of the year.
    StartSim(std::string("clock-start 2005-01-01 01:20:00\nunit ") + row.unit + "\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    const std::string expected = row.text;
    const std::string text = client().Ask(std::string(1, row.command), expected.size());

    EXPECT_EQ(text, expected);
    EXPECT_EQ(client().ReadUntilQuiet(), "");
    // Holds as long as each CR is followed by one LF and no empty line appears. Otherwise the
    // fixed head and tail lengths valdex4 cuts off would no longer fit.
    EXPECT_EQ(Cleaned(text), text) << "the collector's cleaning must not change the layout";
}

// The number of lines is hours plus overlap: 3 + 1 gives H=004, from 21:00 to 00:00. Positions for
// power-out and bad-line count from 1, oldest first. A shorter counts list starts over, so 5,6
// over three hours gives 5, 6, 5, and without a list the counts run 1, 2, 3.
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

    // The 17 and 4 characters cut off below, with at least one left between them.
    ASSERT_GT(text.size(), 21u);
    // H has three digits whatever the number, which keeps the head at 3 + 12 + 2 characters.
    EXPECT_EQ(text.substr(0, 17), "D\r\nUNIT a H=030\r\n");
    EXPECT_EQ(text.substr(text.size() - 4), "END>");
    // The first '>' is also the last character, so no entry line can be taken for the prompt.
    EXPECT_EQ(text.find('>'), text.size() - 1);
}

// ---- Hang-up, speed, loopback, counters

struct HangUpCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const HangUpCase& row, std::ostream* out) {
    *out << row.name;
}

class HangUp : public DoorsimTest, public ::testing::WithParamInterface<HangUpCase> {};

// Closing the line loses what the collector has not read, so the half dump must be out first.
TEST_P(HangUp, EndsTheLineHalfwayThroughTheDump) {
    ScratchFolder folder;
    const std::string link = folder.File("tty");
    std::vector<std::string> args = {"--link", link};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    StartSim("unit a hours=4 hang-up\n", args);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    client().Send("D");
    const std::string half = "D\r\nUNIT a H=004\r\n";
    // Two of the four entry lines: 17 + 30 = 47 bytes.
    const std::string text = Joined(client().ReadBytes(half.size() + 2 * kEntryLineSize));

    EXPECT_EQ(text.substr(0, half.size()), half);
    EXPECT_EQ(text.size(), half.size() + 2 * kEntryLineSize) << text;
    // This is also the read that meets the closed line and sets the flag, so it has to come before
    // the lineGone check.
    EXPECT_EQ(client().ReadUntilQuiet(), "");
    EXPECT_TRUE(client().lineGone());
    EXPECT_TRUE(m_sim.WaitForExit(kPatience)) << m_sim.Log();
    // When the simulator has exited, both the device and the link to it must be gone, or a later
    // collector could open a dead name.
    EXPECT_FALSE(FileExists(m_sim.slavePath()));
    EXPECT_FALSE(FileExists(link));
}

// The last two rows delay the bytes. At 1200 baud, ten bits a character, the 47 bytes take about
// 0.4 seconds, and the adapter holds data for up to 300 ms. A simulator that closed right after
// its last write was queued would lose the end in both.
const HangUpCase kHangUpCases[] = {
    {"Plain", {}},
    {"SlowRealLine", {"--line", "real", "--baud", "1200"}},
    {"UsbAdapterSlowerThanTheHangUpGap", {"--line", "usb", "--latency", "300"}},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, HangUp, ::testing::ValuesIn(kHangUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorsimTest, SpeedSlowsLongRepliesButKeepsTheEchoWhole) {
    StartSim("speed 960\nunit a hours=20\n");
    client().Send("a");
    // One read must bring all four bytes: slowing the line must not split the echo, or it would
    // not be recognised.
    EXPECT_EQ(client().ReadOnce(kPatience), kEcho);

    const auto start = Clock::now();
    client().Send("D");
    const std::vector<std::string> reads = client().ReadBytes(17 + 20 * kEntryLineSize + 4);
    const auto elapsed = Clock::now() - start;

    const std::string text = Joined(reads);
    EXPECT_EQ(text.size(), 17 + 20 * kEntryLineSize + 4);
    EXPECT_EQ(text.substr(text.size() - 4), "END>");
    EXPECT_GT(reads.size(), 1u);
    // The exact time is 321 / 960, about 334 ms; the lower limit leaves room for a first piece
    // sent at once.
    EXPECT_GE(elapsed, 250ms) << "321 bytes at 960 bytes a second";
}

TEST_F(DoorsimTest, LoopbackEchoesEveryByte) {
    StartSim("loopback\n");

    // The last byte has its high bit set and must come back unchanged.
    EXPECT_EQ(client().Ask("abT\x81", 4), "abT\x81");
    ASSERT_TRUE(m_sim.Stop());
    // Letters and commands are counted although no unit is there to answer them.
    EXPECT_EQ(m_sim.Calls()['a'], 1);
    EXPECT_EQ(m_sim.Calls()['T'], 1);
}

TEST_F(DoorsimTest, CountsEveryCallOfEachLetterAndCommand) {
    StartSim("unit a hours=1\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    ASSERT_EQ(client().Ask("T", kTimeReplySize).size(), kTimeReplySize);
    // Neither p nor b is in the scenario: a call counts when it is made, not when it is answered.
    client().Send("p");
    client().Send("p");
    client().Send("b");

    ASSERT_TRUE(m_sim.Stop());
    // Looking up a key that is missing from the map gives 0, so letters that were not called need
    // no special handling.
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
    // On Linux the master side's reads fail with EIO while no slave is open. The pause gives the
    // simulator time to run into that state, which it must survive.
    std::this_thread::sleep_for(100ms);
    m_client = std::make_unique<LineClient>(m_sim.slavePath());
    ASSERT_TRUE(client().isOpen());

    EXPECT_EQ(client().Ask("a", kEchoSize), kEcho);
    EXPECT_TRUE(m_sim.running());
}

// ---- Units that fall silent for good, and a dump without end

struct SilenceCase {
    const char* name;
    const char* unit;
    const char* asked;
    const char* lastWords; // all the unit sends, ever
};

void PrintTo(const SilenceCase& row, std::ostream* out) {
    *out << row.name;
}

class FallsSilent : public DoorsimTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(FallsSilent, AnswersNothingMoreAndLeavesTheLineUp) {
    const SilenceCase& row = GetParam();
    // Unit b shares the line and stays healthy, so the last call can tell a silent unit from a
    // dead simulator.
    StartSim(std::string("clock-start 2005-01-01 01:20:00\nunit b\nunit ") + row.unit + "\n");
    const std::string lastWords = row.lastWords;
    // The asked bytes go out in one write, so the expected words hold the echo and the reply to
    // the command together.
    EXPECT_EQ(client().Ask(row.asked, lastWords.size()), lastWords);

    // Commands while the unit is still selected, then after calling it again.
    client().Send("2010:100:12:30TDAaTDA");
    // The string sent tries the clock characters, then each command, then a new call and each
    // command again.
    EXPECT_EQ(client().ReadUntilQuiet(), "") << "no clock echo, no command, no call answered";

    EXPECT_EQ(client().Ask("b", kEchoSize), "\r\nb>") << "the other unit still answers";
    EXPECT_FALSE(client().lineGone());
    EXPECT_TRUE(m_sim.running());
}

// Half of five lines rounds down to two. The five hours before 01:00 begin at 20:00, so the lines
// sent are 20:00 and 21:00.
const SilenceCase kSilenceCases[] = {
    {"MuteAfterTime", "a mute-after-time", "aT", "\r\na>T2005:000:01:20\r\n?"},
    {"MuteMidDumpAfterHalfTheLinesRoundedDown", "a hours=5 mute-mid-dump", "aD",
     "\r\na>D\r\nUNIT a H=005\r\n365\t20:00\t001\r\n365\t21:00\t002\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, FallsSilent, ::testing::ValuesIn(kSilenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines an endless dump of a unit with two stored hours sends at 01:20 on 1 January 2005:
// labels from 23:00 on the last day of 2004 on, hour by hour, the counts 1 to 254 over again.
std::string EndlessDumpLines(std::size_t count) {
    int year = 2004;
    int day = 365;
    int hour = 23;
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        char line[32];
        // Index 253 gives 254 and index 254 starts again at 001, so 255, which version 1 units
        // send for a power-out, does not occur.
        std::snprintf(line, sizeof line, "%03d\t%02d:00\t%03d\r\n", day, hour,
                      static_cast<int>(index % 254) + 1);
        text += line;
        if (++hour < 24)
            continue;
        hour = 0;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // Days run from 000 to 365 in a leap year and to 364 otherwise. The first line is already
        // the last hour of 2004, so the second is 000, 00:00, in 2005.
        if (++day < (leap ? 366 : 365))
            continue;
        day = 0;
        ++year;
    }
    return text;
}

TEST_F(DoorsimTest, EndlessDumpRunsOnFarPastAFullDumpInLittleMemory) {
    StartSim("clock-start 2005-01-01 01:20:00\nunit a hours=2 endless-dump\n");
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    // A full dump holds at most 999 lines; these are 30 MB, over two hundred years of hours.
    constexpr std::size_t kLines = 2'000'000;
    // The head still announces the two stored hours, however many lines follow.
    const std::string head = "D\r\nUNIT a H=002\r\n";
    // All 30 MB have to arrive within kPatience, so this also asks for about 6 MB a second.
    const std::string text = client().Ask("D", head.size() + kLines * kEntryLineSize);

    ASSERT_EQ(text.substr(0, head.size()), head);
    // Cut to size, because the last read may bring more than was asked for.
    const std::string lines = text.substr(head.size(), kLines * kEntryLineSize);
    const std::string expected = EndlessDumpLines(kLines);
    // Finds the first byte that differs, so that a failure prints a few characters and not two
    // texts of 30 MB.
    const auto differ = std::mismatch(lines.begin(), lines.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(differ.first - lines.begin());
    EXPECT_EQ(at, lines.size()) << "line " << at / kEntryLineSize << ": "
                                << lines.substr(at / kEntryLineSize * kEntryLineSize, 40);
    EXPECT_EQ(text.find('>'), std::string::npos) << "never the tail";
    // Taken while the simulator is still running and sending, before anything stops it.
    const long peak = PeakResidentKiB(m_sim.pid());
    // Rules out -1, which would pass the upper limit below.
    EXPECT_GT(peak, 0);
    // 24 MiB is less than the 30 MB sent, so a simulator that kept the whole dump in memory could
    // not pass.
    EXPECT_LT(peak, 24 * 1024) << "KiB, while sending 30 MB";
}

struct EndlessStopCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const EndlessStopCase& row, std::ostream* out) {
    *out << row.name;
}

class EndlessDumpStop : public DoorsimTest,
                        public ::testing::WithParamInterface<EndlessStopCase> {};

// What is already on its way still comes, then the echo, and nothing after it.
TEST_P(EndlessDumpStop, EndsWhenTheCollectorCallsAgain) {
    StartSim("unit a hours=2 endless-dump\n", GetParam().args);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    // 2000 bytes are over 130 lines, far more than the two the head announces, so the dump is
    // running without end when the call comes.
    ASSERT_GE(client().Ask("D", 2000).size(), 2000u);

    client().Send("a");
    const std::string rest = client().ReadUntilQuiet();

    ASSERT_GE(rest.size(), kEchoSize);
    EXPECT_EQ(rest.substr(rest.size() - kEchoSize), kEcho);
    // The echo's prompt is the only one, so the dump was broken off without its END>.
    EXPECT_EQ(rest.find('>'), rest.size() - 1);
    const std::string head = "D\r\nUNIT a H=002\r\n";
    // The new dump is endless as well and may bring more than the head, so only the beginning is
    // compared. The line was quiet before, which makes the head the first thing to come.
    EXPECT_EQ(client().Ask("D", head.size()).substr(0, head.size()), head) << "a new dump starts";
}

const EndlessStopCase kEndlessStopCases[] = {
    {"Plain", {}},
    {"RealLine", {"--line", "real", "--baud", "115200"}},
    {"UsbAdapter", {"--line", "usb", "--baud", "115200"}},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, EndlessDumpStop, ::testing::ValuesIn(kEndlessStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Line modes: how the same answers reach the collector

struct LineModeCase {
    const char* name;
    const char* settings; // scenario lines
    std::vector<std::string> args;
    bool babbles;
};

void PrintTo(const LineModeCase& row, std::ostream* out) {
    *out << row.name;
}

class LineModes : public DoorsimTest, public ::testing::WithParamInterface<LineModeCase> {
  protected:
    // Waits for the full answer before returning, so the next bytes go out only when the unit has
    // finished.
    std::string Exchange(std::string_view bytes, std::size_t answerSize) {
        client().Send(bytes);
        return ReadAnswer(client(), answerSize, GetParam().babbles);
    }
};

// Calling, reading the clock, setting it character by character as valdex4 does, and the dump.
TEST_P(LineModes, CarryAWholeConversationByteForByte) {
    const LineModeCase& row = GetParam();
    // A mode can be given by scenario lines or by arguments, and the rows use both ways.
    StartSim(std::string("clock-start 2005-01-01 01:20:00\nunit a hours=3\n") + row.settings,
             row.args);
    const std::string newTime = "2010:100:12:30";
    // A setting does not relabel the hours the unit holds: they end before 2005-01-01 01:00.
    const std::string dump = "D\r\nUNIT a H=003\r\n"
                             "365\t22:00\t001\r\n365\t23:00\t002\r\n000\t00:00\t003\r\nEND>";

    std::string answers = Exchange("a", kEchoSize);
    answers += Exchange("T", kTimeReplySize);
    for (std::size_t at = 0; at + 1 < newTime.size(); ++at)
        answers += Exchange(newTime.substr(at, 1), 1);
    // The last digit's echo and the prompt: "0\r\n>".
    answers += Exchange(newTime.substr(13), 4);
    answers += Exchange("D", dump.size());

    // One comparison of the whole conversation also catches bytes that slipped from one answer
    // into the next.
    EXPECT_EQ(answers, "\r\na>T2005:000:01:20\r\n?" + newTime + "\r\n>" + dump);
    // A babbling line does not fall quiet, so the check would fail there.
    if (!row.babbles) {
        EXPECT_EQ(client().ReadUntilQuiet(), "");
    }
}

// The seed in the Babble row is the largest 64-bit number; BadStart checks that one more is
// refused. BabbleWithSpeed shows that speed works on a babbling line, while real and usb refuse
// it.
const LineModeCase kLineModeCases[] = {
    {"Plain", "", {}, false},
    {"RealOneByteChunks", "", {"--line", "real", "--chunk-max", "1"}, false},
    {"RealDefaults", "", {"--line", "real"}, false},
    {"RealFromTheScenarioWithSeed0", "line real\nbaud 4800\nchunk-max 3\nseed 0\n", {}, false},
    {"Usb", "", {"--line", "usb"}, false},
    {"UsbSlowWithLongLatency", "line usb\nbaud 2400\nlatency 40\n", {}, false},
    {"Babble",
     "",
     {"--line", "babble", "--babble-rate", "2000", "--seed", "18446744073709551615"},
     true},
    {"BabbleWithSpeed", "line babble\nspeed 960\n", {}, true},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, LineModes, ::testing::ValuesIn(kLineModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// At one byte a chunk and 60 bytes a second every byte comes in a read of its own.
TEST_F(DoorsimTest, RealLineSplitsTheEchoAndTheClockReplyEvenBetweenCrAndLf) {
    StartSim("unit a\n", {"--line", "real", "--chunk-max", "1", "--baud", "600"});

    for (const auto& [asked, size] : {std::pair{"a", kEchoSize}, {"T", kTimeReplySize}}) {
        client().Send(asked);
        const std::vector<std::string> reads = client().ReadBytes(size);
        EXPECT_EQ(Joined(reads).size(), size) << asked;
        EXPECT_GT(reads.size(), 1u) << asked;
        // Both replies contain a CR LF: the echo begins with one, and the time reply has one
        // before its "?".
        EXPECT_TRUE(SomeReadEndsInCrAndTheNextStartsWithLf(reads)) << asked;
    }
}

struct ChunkCase {
    const char* name;
    std::vector<std::string> args;
    std::size_t chunkMax;
};

void PrintTo(const ChunkCase& row, std::ostream* out) {
    *out << row.name;
}

class RealLineChunks : public DoorsimTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(RealLineChunks, RunFromOneByteToChunkMaxAndSplitLineEnds) {
    const ChunkCase& row = GetParam();
    std::vector<std::string> args = {"--line", "real", "--baud", "38400", "--trace"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    StartSim("unit a hours=48\n", args);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    // 741 bytes in chunks of at most 8 make at least 93 writes, enough for the smallest and the
    // largest size both to turn up.
    const std::string dump = client().Ask("D", 17 + 48 * kEntryLineSize + 4);
    ASSERT_TRUE(m_sim.Stop());

    const std::vector<std::string> writes = WritesAfterLastRead(m_sim.Log());
    // The writes joined must be what the client received, which shows that the log was taken apart
    // correctly before the sizes are trusted.
    EXPECT_EQ(Joined(writes), dump);
    std::set<std::size_t> sizes;
    for (const std::string& write : writes)
        sizes.insert(write.size());
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(*sizes.begin(), 1u);
    EXPECT_EQ(*sizes.rbegin(), row.chunkMax);
    EXPECT_TRUE(SomeReadEndsInCrAndTheNextStartsWithLf(writes));
}

const ChunkCase kChunkCases[] = {
    {"OneByte", {"--chunk-max", "1"}, 1},
    {"UpToThree", {"--chunk-max", "3"}, 3},
    {"DefaultUpToEight", {}, 8},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, RealLineChunks, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sizes of the writes a real line makes of one dump with the seed.
std::vector<std::size_t> RealLineWriteSizes(const std::string& seed) {
    // Each call starts a simulator of its own, so the chunks depend on the seed and not on what an
    // earlier run used up. If it does not start, the list is empty.
    Doorsim sim;
    if (!sim.Start("unit a hours=24\n",
                   {"--line", "real", "--baud", "38400", "--seed", seed, "--trace"}))
        return {};
    LineClient client(sim.slavePath());
    client.Ask("a", kEchoSize);
    // The reply is thrown away, but waiting for all of it makes sure the whole dump is in the log
    // before the simulator is stopped.
    client.Ask("D", 17 + 24 * kEntryLineSize + 4);
    sim.Stop();
    std::vector<std::size_t> sizes;
    for (const std::string& write : WritesAfterLastRead(sim.Log()))
        sizes.push_back(write.size());
    return sizes;
}

TEST(DoorsimSeed, RepeatsTheChunksAndAnotherSeedChangesThem) {
    const std::vector<std::size_t> first = RealLineWriteSizes("5");

    // Two failed starts would give equal empty lists and pass the next check, so the first list
    // has to hold something.
    ASSERT_GT(first.size(), 1u);
    EXPECT_EQ(RealLineWriteSizes("5"), first);
    EXPECT_NE(RealLineWriteSizes("6"), first);
}

struct PacingCase {
    const char* name;
    std::vector<std::string> args;
    int baud;
};

void PrintTo(const PacingCase& row, std::ostream* out) {
    *out << row.name;
}

class PacedLines : public DoorsimTest, public ::testing::WithParamInterface<PacingCase> {};

// Ten bits a character: a dump of 321 bytes takes a third of a second at 9600 baud.
TEST_P(PacedLines, SendAtTheBaudRate) {
    const PacingCase& row = GetParam();
    StartSim("unit a hours=20\n", row.args);
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);

    const std::size_t size = 17 + 20 * kEntryLineSize + 4;
    // The clock starts after the echo, so only the dump is timed.
    const auto start = Clock::now();
    EXPECT_EQ(client().Ask("D", size).size(), size);
    const auto elapsed = Clock::now() - start;

    // 321 * 10 / 9600 is 0.334 seconds, which allows 0.30 to 1.50 seconds. The lower limit is
    // tight because it proves the pacing; the upper one is wide for busy machines.
    const auto lineTime = std::chrono::duration<double>(size * 10.0 / row.baud);
    EXPECT_GE(elapsed, 0.9 * lineTime);
    EXPECT_LE(elapsed, 3 * lineTime + 500ms);
}

// The first and third rows give no baud, so they also fix the default. Long chunks and a short
// latency must not change the overall rate.
const PacingCase kPacingCases[] = {
    {"RealAtTheDefault9600", {"--line", "real"}, 9600},
    {"RealAt19200InLongChunks", {"--line", "real", "--baud", "19200", "--chunk-max", "64"}, 19200},
    {"UsbAtTheDefault9600", {"--line", "usb"}, 9600},
    {"UsbAt4800WithShortLatency", {"--line", "usb", "--baud", "4800", "--latency", "2"}, 4800},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, PacedLines, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 960 bytes a second reach a 40 ms adapter, which hands on about 38 of them at a time.
TEST_F(DoorsimTest, UsbAdapterHandsOnBurstsOnceEachLatencyInterval) {
    StartSim("unit a hours=30\n", {"--line", "usb", "--latency", "40", "--trace"});
    ASSERT_EQ(client().Ask("a", kEchoSize), kEcho);
    const std::size_t size = 17 + 30 * kEntryLineSize + 4;
    client().Send("D");
    const std::vector<std::string> reads = client().ReadBytes(size);
    ASSERT_EQ(Joined(reads).size(), size);
    ASSERT_TRUE(m_sim.Stop());

    const std::vector<std::string> bursts = WritesAfterLastRead(m_sim.Log());
    // 471 bytes at 38.4 a burst are 12.3 bursts, so the limits below let 12 to 16 pass.
    const double expectedBursts = static_cast<double>(size) / (960 * 0.040);
    EXPECT_GE(static_cast<double>(bursts.size()), expectedBursts - 1);
    EXPECT_LE(static_cast<double>(bursts.size()), expectedBursts + 4);
    // 38.4 rounded up. The sizes come from the simulator's trace, as the client may read two
    // bursts at once.
    for (const std::string& burst : bursts)
        EXPECT_LE(burst.size(), 39u) << "no more than comes through in 40 ms";
    EXPECT_LT(reads.size(), size / 8) << "the collector reads bursts, not bytes";
}

TEST_F(DoorsimTest, BabbleKeepsSendingNoiseWhileTheLineIsIdle) {
    StartSim("unit a\n", {"--line", "babble", "--babble-rate", "500"});

    std::string noise;
    // Three windows in turn show that the noise goes on and is not one burst at the start.
    for (int window = 0; window < 3; ++window) {
        std::string part;
        for (const auto end = Clock::now() + 150ms; Clock::now() < end;)
            part += client().ReadOnce(10ms);
        EXPECT_FALSE(part.empty()) << "window " << window;
        noise += part;
    }

    EXPECT_EQ(WithoutNoise(noise), "") << "only bytes from the noise set";
    // 225 bytes, so 113 to 450 are accepted, half to twice the rate.
    const double sent = 500 * 0.45; // bytes a second over the three windows
    EXPECT_GE(static_cast<double>(noise.size()), sent / 2);
    EXPECT_LE(static_cast<double>(noise.size()), sent * 2);
}

// ---- Start and end of the simulator

TEST_F(DoorsimTest, ScenarioFilesTakeCommentsBlankLinesAndCrLf) {
    // The unit lines come before clock-start, and the start time still applies to the dump, so the
    // order of these lines does not matter.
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
    // readlink adds no closing NUL; the zeroed array and the byte held back provide it.
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, m_sim.slavePath());

    EXPECT_TRUE(m_sim.Stop()) << m_sim.Log();
    EXPECT_FALSE(FileExists(link));
}

TEST_F(DoorsimTest, ExitsByItselfWhenIdle) {
    StartSim("unit a\n", {"--exit-after-idle", "1"});

    // The limit is well above the idle time asked for, so a slow machine does not fail the test.
    // No byte is sent beforehand.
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

    // Status 1 is a start that failed with good settings; bad settings, tested below, give 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.stderrText.find("is not a symlink"), std::string::npos) << result.stderrText;
    // The file must keep its content, not merely still exist.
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
    // An empty scenario text means no file is written and no --scenario is passed, so the row's
    // arguments stand alone.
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
    {"ClockStartSecondsNotANumber", {"--clock-start", "@soon"}, "", "clock-start must read"},
    {"MissingValue", {"--unit"}, "", "--unit needs a value"},
    {"UnknownOption", {"--frobnicate"}, "", "unknown option \"--frobnicate\""},
    {"MissingScenarioFile", {"--scenario", "/nonexistent/scenario"}, "", "cannot read scenario"},
    {"ScenarioLineNamed", {}, "unit a\n\nspeed x\n", "line 3: speed must be"},
    {"TwoClockFaults", {"--unit", "a mute-after-t mute-after-time"}, "", "exclude each other"},
    {"TwoDumpFaults", {"--unit", "a hang-up endless-dump"}, "", "exclude each other"},
    {"UnknownLineMode", {"--line", "serial"}, "", "line must be plain, real, usb or babble"},
    {"ScenarioLineModeNamed", {}, "unit a\nline fast\n", "line 2: line must be"},
    {"BaudTooLow", {"--baud", "49"}, "", "baud must be a number of bits per second"},
    {"ChunkMaxZero", {"--chunk-max", "0"}, "", "chunk-max must be a number of bytes"},
    {"SeedNegative", {"--seed", "-1"}, "", "seed must be a whole number"},
    {"SeedPast64Bits", {"--seed", "18446744073709551616"}, "", "seed must be a whole number"},
    {"LatencyZero", {"--latency", "0"}, "", "latency must be a number of milliseconds"},
    {"BabbleRateNotANumber", {"--babble-rate", "lots"}, "", "babble-rate must be a number"},
    {"SpeedOnARealLine", {"--line", "real", "--speed", "960"}, "", "speed paces a plain"},
    {"SpeedOnAUsbLine", {}, "speed 960\nline usb\n", "speed paces a plain"},
};
INSTANTIATE_TEST_SUITE_P(Doorsim, BadStart, ::testing::ValuesIn(kBadStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
