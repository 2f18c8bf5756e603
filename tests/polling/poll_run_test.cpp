#include "polling/conversation_limits.h"
#include "polling/poll_run.h"
#include "tests/support/calendar.h"
#include "tests/support/fakes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace valdex {
namespace {

// The run's timers, held in memory.
struct RunTimers {
    test::FakeTimer response;
    test::FakeTimer answerQuiet;
    test::FakeTimer deadline;
};

// One of the run's timers, as a step names it before the fixture exists.
using RunTimer = test::FakeTimer RunTimers::*;
constexpr RunTimer kResponse = &RunTimers::response;
constexpr RunTimer kQuiet = &RunTimers::answerQuiet;
constexpr RunTimer kDeadline = &RunTimers::deadline;

const char* TimerName(RunTimer timer) {
    if (timer == kResponse)
        return "response";
    return timer == kQuiet ? "answer-quiet" : "deadline";
}

// The periods of the run's timers, none for a timer that is stopped.
struct Periods {
    std::optional<int> response;
    std::optional<int> answerQuiet;
    std::optional<int> deadline;
    bool operator==(const Periods&) const = default;
};

void PrintTo(const Periods& periods, std::ostream* out) {
    const auto print = [out](const char* name, const std::optional<int>& period) {
        *out << name << ' ';
        if (period)
            *out << *period;
        else
            *out << "stopped";
    };
    print("response", periods.response);
    print(", answer-quiet", periods.answerQuiet);
    print(", deadline", periods.deadline);
}

constexpr int kTimeoutMs = 200;
constexpr int kBaud = 9600;

int LetterDeadline() {
    return LetterDeadlineMs(kTimeoutMs, kBaud);
}

int UnitDeadline() {
    return UnitDeadlineMs(kTimeoutMs, kBaud);
}

// The timers that run while a letter's echo is awaited, and while a found unit's answer is.
Periods WaitingForEcho() {
    return {.response = kTimeoutMs, .answerQuiet = std::nullopt, .deadline = LetterDeadline()};
}

Periods WaitingForUnit(int responseMs = kTimeoutMs) {
    return {.response = responseMs, .answerQuiet = std::nullopt, .deadline = UnitDeadline()};
}

std::size_t Slot(char letter) {
    return static_cast<std::size_t>(letter - 'a');
}

// One step of what happens on the line: bytes arrive in one read, a timer fires, or the line
// falls quiet, which fires the quiet timer only if an answer still waits for it.
struct Step {
    std::string bytes;
    RunTimer timer = nullptr; // the timer that fires; none for a read or the quiet line
    bool lineQuiet = false;
};
using Script = std::vector<Step>;

Script Read(const std::string& bytes) {
    return {Step{bytes, nullptr, false}};
}

Script Fire(RunTimer timer) {
    return {Step{"", timer, false}};
}

Script Quiet() {
    return {Step{"", nullptr, true}};
}

Script Join(std::initializer_list<Script> parts) {
    Script joined;
    for (const Script& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Script Repeat(const Script& part, int times) {
    Script repeated;
    for (int time = 0; time < times; ++time)
        repeated.insert(repeated.end(), part.begin(), part.end());
    return repeated;
}

// Bytes in reads no larger than the port hands on at once.
Script Reads(const std::string& bytes) {
    Script reads;
    for (std::size_t first = 0; first < bytes.size(); first += SerialPort::kReadBufferSize)
        reads.push_back(Step{bytes.substr(first, SerialPort::kReadBufferSize), nullptr, false});
    return reads;
}

// The unit sends the bytes, then the line falls quiet.
Script Answer(const std::string& bytes) {
    return Join({Reads(bytes), Quiet()});
}

Script Echo(char letter) {
    return Answer(std::string("\r\n") + letter + ">");
}

Script TimeAnswer(const std::string& unitTime) {
    return Answer("T" + unitTime + "\r\n?");
}

// The echoes of the fourteen clock characters, the last followed by the unit's prompt.
Script ClockEchoes() {
    return Join({Repeat(Answer("x"), 13), Answer("x\r\n>")});
}

// The unit answers its call and has its clock read and set; the dump command follows.
Script Found(char letter, const std::string& unitTime = "2005:000:00:03") {
    return Join({Echo(letter), TimeAnswer(unitTime), ClockEchoes()});
}

const std::string kDumpHead = "D\r\nUNIT a H=001\r\n";

std::string DumpText(char letter) {
    return std::string("D\r\nUNIT ") + letter + " H=001\r\n365\t23:00\t007\r\nEND>";
}

// The unit's whole turn: found, clock set, dump sent.
Script Collected(char letter) {
    return Join({Found(letter), Answer(DumpText(letter))});
}

// A run on a line held in memory. The fixture stands in for the run's owner: it gives the run
// its timers and keeps the settings, the events and the books.
class PollRunTest : public ::testing::Test {
  protected:
    PollRunTest() {
        settings.portName = "COM1";
        settings.baud = kBaud;
        settings.dataBits = 8;
        settings.timeoutMs = kTimeoutMs;
        clock.time = test::LocalTime(2005, 1, 1, 0, 3);
    }

    void makeRun(const std::string& unitsKnown, const std::string& arg2) {
        settings.unitsKnown = unitsKnown;
        run = std::make_unique<PollRun>(
            PollRun::Services{serial,
                              {timers.response, timers.answerQuiet, timers.deadline},
                              clock,
                              events,
                              recorder},
            settings, RunOptionsFromSecondWord(arg2));
    }

    // Starts a run that calls unit a. The run's opening events are dropped, so each test sees
    // what follows them; `written` keeps the call.
    void start(const std::string& unitsKnown, const std::string& arg2 = "") {
        makeRun(unitsKnown, arg2);
        ASSERT_TRUE(run->StartPollRun());
        events.events.clear();
    }

    // A run that has ended, for the commands the operator gives afterwards. Its events, writes
    // and books are dropped.
    void startAndEnd(const std::string& unitsKnown) {
        start(unitsKnown);
        run->EndPollRun();
        events.events.clear();
        serial.written.clear();
        recorder.errorText.clear();
        recorder.log.clear();
        recorder.told.clear();
    }

    // A timer fires only while it runs.
    void fire(RunTimer timer) {
        if (!(timers.*timer).isActive()) {
            ADD_FAILURE() << "the " << TimerName(timer) << " timer fired but was not running";
            return;
        }
        (timers.*timer).fire();
    }

    void play(const Script& script) {
        for (const Step& step : script) {
            if (step.timer != nullptr)
                fire(step.timer);
            else if (!step.lineQuiet)
                serial.deliver(step.bytes);
            else if (timers.answerQuiet.isActive())
                timers.answerQuiet.fire();
        }
    }

    // No unit answers any more: letters time out until the run ends.
    void timeOutRemainingLetters() {
        for (int calls = 0; calls < 100 && run->state() == PollState::Scan; ++calls)
            fire(kResponse);
        EXPECT_EQ(run->state(), PollState::Idle);
    }

    Periods periods() const {
        return {timers.response.period, timers.answerQuiet.period, timers.deadline.period};
    }

    // The events without the received text.
    std::vector<std::string> story() const {
        std::vector<std::string> lines;
        for (const std::string& event : events.events) {
            if (event.compare(0, 6, "trace ") != 0)
                lines.push_back(event);
        }
        return lines;
    }

    // The last `count` events of the story.
    std::vector<std::string> storyEnd(std::size_t count) const {
        const std::vector<std::string> lines = story();
        return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())),
                lines.end()};
    }

    ConfigValues settings;
    test::FakeSerialPort serial;
    RunTimers timers;
    test::FakeClock clock;
    test::RecordingPollEvents events;
    test::RecordingRunRecorder recorder;
    std::unique_ptr<PollRun> run;
};

// --- Starting a run ------------------------------------------------------------------------------

TEST_F(PollRunTest, StartSetsUpThePortAsConfiguredAndCallsUnitA) {
    settings.portName = "/dev/ttyUSB0";
    settings.baud = 1200;
    settings.dataBits = 7;
    settings.parity = Parity::Even;
    settings.stopBits = StopBits::OneAndHalf;
    settings.handshaking = Handshaking::Hardware;
    settings.timeoutMs = 300;
    makeRun("", "");

    ASSERT_TRUE(run->StartPollRun());

    EXPECT_EQ(serial.openedName, "/dev/ttyUSB0");
    EXPECT_EQ(serial.lastLine,
              (test::FakeSerialPort::Line{1200, 7, Parity::Even, StopBits::OneAndHalf}));
    EXPECT_EQ(serial.lastHandshaking, Handshaking::Hardware);
    EXPECT_EQ(serial.written, "a");
    EXPECT_EQ(run->state(), PollState::Scan);
    EXPECT_EQ(events.events, (std::vector<std::string>{"status Scanning: a", "progress 0"}));
    EXPECT_EQ(periods(), (Periods{.response = 300,
                                  .answerQuiet = std::nullopt,
                                  .deadline = LetterDeadlineMs(300, 1200)}));
}

struct PortFailureCase {
    const char* name;
    int openResult;
    int setLineResult;
    int setHandshakingResult;
    const char* reason; // what lastPortError() tells
};

void PrintTo(const PortFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class PortFailureTest : public PollRunTest,
                        public ::testing::WithParamInterface<PortFailureCase> {};

// The owner reports the failure; the run itself does nothing on the line.
TEST_P(PortFailureTest, LeavesTheRunIdleAndTheLineUntouched) {
    const PortFailureCase& row = GetParam();
    serial.openResult = row.openResult;
    serial.openError = row.reason;
    serial.setLineResult = row.setLineResult;
    serial.setHandshakingResult = row.setHandshakingResult;
    makeRun("a", "x");

    EXPECT_FALSE(run->StartPollRun());

    EXPECT_EQ(run->state(), PollState::Idle);
    EXPECT_EQ(run->lastPortError(), row.reason);
    EXPECT_EQ(serial.written, "");
    EXPECT_EQ(periods(), Periods{});
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(recorder.errorText, "");
}

INSTANTIATE_TEST_SUITE_P(Steps, PortFailureTest,
                         ::testing::Values(PortFailureCase{"Open", kSerialOpenFailed, 0, 0,
                                                           "No such device: plug the adapter in"},
                                           PortFailureCase{"Line", 0, kSerialBadSetting, 0, ""},
                                           PortFailureCase{"Handshaking", 0, 0, kSerialRefused,
                                                           ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Calling the letters -------------------------------------------------------------------------

struct LettersCase {
    const char* unitsKnown;
    const char* written;
};

void PrintTo(const LettersCase& row, std::ostream* out) {
    *out << "known \"" << row.unitsKnown << '"';
}

class CalledLettersTest : public PollRunTest, public ::testing::WithParamInterface<LettersCase> {};

// A unit that answered the previous run gets three more calls before the run moves on; the
// last letter, p, ends the run after its first call.
TEST_P(CalledLettersTest, KnownLettersAreCalledFourTimesAndOthersOnce) {
    start(GetParam().unitsKnown);
    timeOutRemainingLetters();

    EXPECT_EQ(serial.written, GetParam().written);
    EXPECT_EQ(periods(), Periods{});
}

INSTANTIATE_TEST_SUITE_P(Known, CalledLettersTest,
                         ::testing::Values(LettersCase{"", "abcdefghijklmnop"},
                                           LettersCase{"bp", "abbbbcdefghijklmnop"},
                                           LettersCase{"ad", "aaaabcddddefghijklmnop"}));

TEST_F(PollRunTest, ScanShowsEachNewLetterAndEndsReady) {
    start("");
    timeOutRemainingLetters();

    std::vector<std::string> expected;
    for (char letter = 'b'; letter <= 'p'; ++letter) {
        expected.push_back(std::string("status Scanning: ") + letter);
        expected.push_back("progress " + std::to_string(letter - 'a'));
    }
    expected.push_back("status Ready");
    expected.push_back("run error No Units Found\r\n");
    expected.push_back("ended");
    EXPECT_EQ(events.events, expected);
}

struct EchoCase {
    const char* name;
    Script answers;
    bool found;
};

void PrintTo(const EchoCase& row, std::ostream* out) {
    *out << row.name;
}

class EchoTest : public PollRunTest, public ::testing::WithParamInterface<EchoCase> {};

// The echo is judged on the whole answer, however the reads split it; noise that came before
// it in an answer of its own does not hide it.
TEST_P(EchoTest, IsFourBytesWithTheLetterThird) {
    start("");
    play(GetParam().answers);

    EXPECT_EQ(run->state(), GetParam().found ? PollState::ClockRead : PollState::Scan);
    EXPECT_EQ(serial.written, GetParam().found ? "aT" : "a");
    EXPECT_EQ(story(),
              GetParam().found ? std::vector<std::string>{"found a"} : std::vector<std::string>{});
    EXPECT_EQ(periods(), GetParam().found ? WaitingForUnit() : WaitingForEcho());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EchoTest,
    ::testing::Values(
        EchoCase{"OneRead", Answer("\r\na>"), true},
        EchoCase{"ByteByByte", Join({Read("\r"), Read("\n"), Read("a"), Read(">"), Quiet()}), true},
        EchoCase{"TwoReads", Join({Read("\r\n"), Read("a>"), Quiet()}), true},
        EchoCase{"AfterNoiseOfItsOwn", Join({Answer("#\xA3*"), Answer("\r\na>")}), true},
        EchoCase{"AfterLongNoise",
                 Join({Answer(std::string(3 * kMaxAnswerText, '#')), Answer("\r\na>")}), true},
        EchoCase{"ThreeBytes", Answer("\na>"), false},
        EchoCase{"FiveBytes", Answer("\r\nxa>"), false},
        EchoCase{"OtherLetter", Answer("\r\nb>"), false},
        EchoCase{"NoiseInTheSameAnswer", Join({Read("#\xA3*"), Read("\r\na>"), Quiet()}), false},
        EchoCase{"SplitByAPause", Join({Answer("\r\n"), Answer("a>")}), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuietCase {
    int baud;
    int quietMs;
};

void PrintTo(const QuietCase& row, std::ostream* out) {
    *out << row.baud << " baud";
}

class QuietIntervalTest : public PollRunTest, public ::testing::WithParamInterface<QuietCase> {};

// An answer that is not the whole form the step waits for ends when the line has been quiet
// for ten character times, but never less than 40 ms so that an adapter's bursts still join
// up. Here the echo's first byte was damaged on the line: 4 bytes with the letter third still
// make an echo once the line is quiet.
TEST_P(QuietIntervalTest, ReadsWithinAnAnswerWaitForTheLineToFallQuiet) {
    settings.baud = GetParam().baud;
    start("");
    serial.deliver("x\n");
    EXPECT_FALSE(timers.response.isActive()) << "the unit is sending";
    EXPECT_EQ(timers.answerQuiet.period, GetParam().quietMs);
    serial.deliver("a>");
    EXPECT_EQ(run->state(), PollState::Scan);

    fire(kQuiet);

    EXPECT_EQ(run->state(), PollState::ClockRead);
    EXPECT_FALSE(timers.answerQuiet.isActive());
    EXPECT_EQ(events.trace, "x\na>");
    EXPECT_EQ(recorder.log, "x\na>");
}

INSTANTIATE_TEST_SUITE_P(Bauds, QuietIntervalTest,
                         ::testing::Values(QuietCase{9600, 40}, QuietCase{1200, 100}));

struct WholeAnswerCase {
    const char* name;
    Script before; // the conversation up to the answer, each answer ended
    Script reads;  // the answer's reads, with no quiet line after them
    bool whole;    // the answer ended at its last byte
    std::string written;
};

void PrintTo(const WholeAnswerCase& row, std::ostream* out) {
    *out << row.name;
}

class WholeAnswerTest : public PollRunTest,
                        public ::testing::WithParamInterface<WholeAnswerCase> {};

// An answer whose form the step knows ends as soon as it has arrived whole, however it was
// split, so the conversation waits no quiet interval for it. Anything short of that form, or
// beyond it, still waits for the quiet line.
TEST_P(WholeAnswerTest, EndsAtItsLastByte) {
    const WholeAnswerCase& row = GetParam();
    start("a");
    play(row.before);
    play(row.reads);

    EXPECT_EQ(timers.answerQuiet.isActive(), !row.whole);
    EXPECT_EQ(timers.response.isActive(), row.whole);
    EXPECT_EQ(serial.written, row.written);
}

std::vector<WholeAnswerCase> WholeAnswerCases() {
    const Script echoed = Join({Echo('a'), TimeAnswer("2005:000:00:03")});
    const Script clockSet = Join({echoed, Repeat(Answer("x"), 13)});
    return {
        {"Echo", {}, Join({Read("\r"), Read("\na"), Read(">")}), true, "aT"},
        {"EchoNotYetWhole", {}, Read("\r\na"), false, "a"},
        {"EchoWithAByteTooMany", {}, Read("\r\na>#"), false, "a"},
        {"EchoOfAnotherLetter", {}, Read("\r\nb>"), false, "a"},
        {"ClockReply", Echo('a'), Join({Read("T2005:000"), Read(":00:03\r\n?")}), true, "aT2"},
        {"ClockReplyWithoutItsEnd", Echo('a'), Read("T2005:000:00:03"), false, "aT"},
        {"ClockCharacterEchoed", echoed, Read("2"), true, "aT20"},
        {"ClockCharacterNotEchoed", echoed, Read("x"), false, "aT2"},
        {"LastClockEchoAtItsPrompt", clockSet, Join({Read("3"), Read("\r\n>")}), true,
         "aT2005:000:00:03D"},
        {"LastClockEchoWithoutItsPrompt", clockSet, Read("3\r\n"), false, "aT2005:000:00:03"},
        {"DumpAtItsPrompt", Found('a'), Join({Read(kDumpHead), Read("365\t23:00\t007\r\nEND>")}),
         true, "aT2005:000:00:03Db"},
        {"DumpBeforeItsPrompt", Found('a'), Read(kDumpHead + "365\t23:00\t007\r\nEND"), false,
         "aT2005:000:00:03D"},
    };
}

INSTANTIATE_TEST_SUITE_P(Forms, WholeAnswerTest, ::testing::ValuesIn(WholeAnswerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollRunTest, LineThatNeverFallsQuietCostsEachLetterItsDeadline) {
    start("");
    EXPECT_EQ(timers.deadline.period, LetterDeadline());
    serial.deliver("#*#*#*");
    fire(kDeadline);
    serial.deliver("#*#*#*");

    EXPECT_EQ(serial.written, "ab");
    EXPECT_EQ(story(), (std::vector<std::string>{"status Scanning: b", "progress 1"}));
    EXPECT_FALSE(timers.response.isActive()) << "noise holds the time-out";
    EXPECT_EQ(timers.deadline.period, LetterDeadline());
}

// --- A found unit's conversation -----------------------------------------------------------------

struct ConversationCase {
    const char* name;
    const char* arg2 = "";
    DumpKept kept = {true, {}}; // what the recorder answers
    Script script = {};
    std::string written = {};
    PollState state = PollState::Idle;
    std::vector<std::string> story = {};
    std::vector<std::string> dumps = {};
    bool unitDumped = false;
    std::string errorText = {};
    std::string logAfterText = {}; // logged after the received text
    Periods periods = {};
    std::vector<std::string> told = {}; // the lines for standard error
};

void PrintTo(const ConversationCase& row, std::ostream* out) {
    *out << row.name;
}

class ConversationTest : public PollRunTest,
                         public ::testing::WithParamInterface<ConversationCase> {};

TEST_P(ConversationTest, FollowsTheUnitsAnswers) {
    const ConversationCase& row = GetParam();
    recorder.keepResult = row.kept;
    start("a", row.arg2);
    play(row.script);

    EXPECT_EQ(serial.written, row.written);
    EXPECT_EQ(run->state(), row.state);
    EXPECT_EQ(story(), row.story);
    EXPECT_EQ(recorder.dumps, row.dumps);
    EXPECT_EQ(run->records().unitDumped[Slot('a')], row.unitDumped);
    EXPECT_EQ(recorder.errorText, row.errorText);
    EXPECT_EQ(recorder.log, events.trace + row.logAfterText);
    EXPECT_EQ(periods(), row.periods);
    EXPECT_EQ(run->records().unitsFound, "a");
    EXPECT_EQ(recorder.told, row.told);
}

const char* const kInSync = "unit a info Time Synchronized(error=0 min)";

std::vector<ConversationCase> ConversationCases() {
    const std::string largestDump =
        kDumpHead + std::string(kMaxAnswerText - kDumpHead.size() - 4, '0') + "END>";
    return {
        {.name = "FoundUnitIsAskedForItsDump",
         .script = Found('a'),
         .written = "aT2005:000:00:03D",
         .state = PollState::Dump,
         .story = {"found a", kInSync},
         .periods = WaitingForUnit()},
        {.name = "WordTwoAsksForTheRawDump",
         .arg2 = "2",
         .script = Found('a'),
         .written = "aT2005:000:00:03A",
         .state = PollState::Dump,
         .story = {"found a", kInSync},
         .periods = WaitingForUnit()},
        {.name = "OtherWordAsksForTheDump",
         .arg2 = "x",
         .script = Found('a'),
         .written = "aT2005:000:00:03D",
         .state = PollState::Dump,
         .story = {"found a", kInSync},
         .periods = WaitingForUnit()},
        {.name = "TimeWaitsForFifteenCharacters",
         .script = Join({Echo('a'), Answer("T2005:000:00:0")}),
         .written = "aT",
         .state = PollState::ClockRead,
         .story = {"found a"},
         .periods = WaitingForUnit()},
        {.name = "TimeIsReadOnceFifteenCharactersArrived",
         .script = Join({Echo('a'), Answer("T2005:000:00:0"), Answer("3")}),
         .written = "aT2",
         .state = PollState::ClockSet,
         .story = {"found a"},
         .periods = WaitingForUnit(2 * kTimeoutMs)},
        {.name = "ClockCharactersGoOutOnePerAnswer",
         .script = Join({Echo('a'), TimeAnswer("2005:000:00:03"), Answer("2"), Answer("0")}),
         .written = "aT200",
         .state = PollState::ClockSet,
         .story = {"found a"},
         .periods = WaitingForUnit(2 * kTimeoutMs)},
        {.name = "PromptBeforeTheLastCharacterIsAnEcho",
         .script = Join({Echo('a'), TimeAnswer("2005:000:00:03"), Answer(">")}),
         .written = "aT20",
         .state = PollState::ClockSet,
         .story = {"found a"},
         .periods = WaitingForUnit(2 * kTimeoutMs)},
        {.name = "LastEchoWithoutPromptWaitsForIt",
         .script = Join({Echo('a'), TimeAnswer("2005:000:00:03"), Repeat(Answer("x"), 14)}),
         .written = "aT2005:000:00:03",
         .state = PollState::ClockSet,
         .story = {"found a"},
         .periods = WaitingForUnit(2 * kTimeoutMs)},
        {.name = "PromptInAnAnswerOfItsOwnEndsTheSetting",
         .script = Join(
             {Echo('a'), TimeAnswer("2005:000:00:03"), Repeat(Answer("x"), 14), Answer("\r\n>")}),
         .written = "aT2005:000:00:03D",
         .state = PollState::Dump,
         .story = {"found a", kInSync},
         .periods = WaitingForUnit()},
        {.name = "DumpWaitsForItsPrompt",
         .script = Join({Found('a'), Answer(kDumpHead)}),
         .written = "aT2005:000:00:03D",
         .state = PollState::Dump,
         .story = {"found a", kInSync},
         .periods = WaitingForUnit()},
        {.name = "DumpInTwoAnswersIsKeptWhole",
         .script = Join({Found('a'), Answer(kDumpHead), Answer("365\t23:00\t007\r\nEND>")}),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "status Scanning: b", "progress 1"},
         .dumps = {"a:" + DumpText('a')},
         .unitDumped = true,
         .periods = WaitingForEcho()},
        {.name = "DumpSplitAcrossReadsIsKeptWhole",
         .script = Join({Found('a'), Read("D\r"), Read("\nUNIT a H=001\r\n365\t23:0"),
                         Read("0\t007\r\nEN"), Read("D>"), Quiet()}),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "status Scanning: b", "progress 1"},
         .dumps = {"a:" + DumpText('a')},
         .unitDumped = true,
         .periods = WaitingForEcho()},
        // Bytes that ran on after the prompt would be taken for the dump's tail and shift its
        // last entry line.
        {.name = "DumpEndsAtItsPrompt",
         .script = Join({Found('a'), Answer(DumpText('a') + "#*")}),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "status Scanning: b", "progress 1"},
         .dumps = {"a:" + DumpText('a')},
         .unitDumped = true,
         .periods = WaitingForEcho()},
        {.name = "LargestAnswerIsKept",
         .script = Join({Found('a'), Answer(largestDump)}),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "status Scanning: b", "progress 1"},
         .dumps = {"a:" + largestDump},
         .unitDumped = true,
         .periods = WaitingForEcho()},
        // Counts that did not reach their file stay on the unit for the next run.
        {.name = "UnsavedDumpIsReportedAndTheRunGoesOn",
         .kept = {false, "its dump could not be read"},
         .script = Collected('a'),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "unit a error! DATA NOT SAVED", "status Scanning: b",
                   "progress 1"},
         .dumps = {"a:" + DumpText('a')},
         .unitDumped = false,
         .errorText = "a: DATA NOT SAVED\r\n",
         .logAfterText = "!!!! a: DATA NOT SAVED !!!!\r\n",
         .periods = WaitingForEcho(),
         .told = {"failed unit a: DATA NOT SAVED: its dump could not be read"}},
        {.name = "UnsavedDumpWhoseReasonWasToldAlready",
         .kept = {false, {}},
         .script = Collected('a'),
         .written = "aT2005:000:00:03Db",
         .state = PollState::Scan,
         .story = {"found a", kInSync, "unit a error! DATA NOT SAVED", "status Scanning: b",
                   "progress 1"},
         .dumps = {"a:" + DumpText('a')},
         .unitDumped = false,
         .errorText = "a: DATA NOT SAVED\r\n",
         .logAfterText = "!!!! a: DATA NOT SAVED !!!!\r\n",
         .periods = WaitingForEcho(),
         .told = {"failed unit a: DATA NOT SAVED"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Scripts, ConversationTest, ::testing::ValuesIn(ConversationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClockCase {
    const char* name;
    int year, month, day, hour, minute; // the PC's local time
    const char* unitTime;
    const char* written;
    const char* message;
};

void PrintTo(const ClockCase& row, std::ostream* out) {
    *out << row.name;
}

class ClockTest : public PollRunTest, public ::testing::WithParamInterface<ClockCase> {};

// The unit's clock is compared with the PC's and set to it; a unit more than five minutes off
// gets a warning shown open under it. The time read is the unit's next last-dump time.
TEST_P(ClockTest, IsComparedAndSetToThePcsTime) {
    const ClockCase& row = GetParam();
    start("a");
    clock.time = test::LocalTime(row.year, row.month, row.day, row.hour, row.minute);
    play(Found('a', row.unitTime));

    EXPECT_EQ(serial.written, row.written);
    EXPECT_EQ(story(), (std::vector<std::string>{"found a", row.message}));
    EXPECT_EQ(run->records().newDumpTime[Slot('a')], clock.time);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ClockTest,
    ::testing::Values(
        ClockCase{"FiveMinutesBehind", 2005, 1, 1, 0, 3, "2004:365:23:58", "aT2005:000:00:03D",
                  "unit a info Time Synchronized(error=-5 min)"},
        ClockCase{"SixMinutesBehind", 2005, 1, 1, 0, 4, "2004:365:23:58", "aT2005:000:00:04D",
                  "unit a warning! Time Synchronized(error=-6 min)"},
        ClockCase{"FiveMinutesAhead", 2005, 1, 1, 0, 3, "2005:000:00:08", "aT2005:000:00:03D",
                  "unit a info Time Synchronized(error=5 min)"},
        ClockCase{"SixMinutesAhead", 2005, 1, 1, 0, 3, "2005:000:00:09", "aT2005:000:00:03D",
                  "unit a warning! Time Synchronized(error=6 min)"},
        ClockCase{"DayOneHundredAndOne", 2006, 4, 11, 12, 0, "2006:100:12:00", "aT2006:100:12:00D",
                  "unit a info Time Synchronized(error=0 min)"},
        ClockCase{"LastDayOfALeapYear", 2004, 12, 31, 23, 59, "2004:365:23:59", "aT2004:365:23:59D",
                  "unit a info Time Synchronized(error=0 min)"},
        ClockCase{"TwoYearsBehind", 2005, 1, 1, 0, 3, "2003:000:00:03", "aT2005:000:00:03D",
                  "unit a warning! Time Synchronized(error=-1052640 min)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GiveUpCase {
    const char* name;
    Script before;  // the unit's conversation so far
    Script trigger; // what makes the run give it up
};

void PrintTo(const GiveUpCase& row, std::ostream* out) {
    *out << row.name;
}

class UnitGivenUpTest : public PollRunTest, public ::testing::WithParamInterface<GiveUpCase> {};

// A unit that stops answering, never lets its answer end or sends more than any answer may hold
// is given up, so the units after it are still collected. Its hours stay on the unit.
TEST_P(UnitGivenUpTest, IsReportedAndTheNextLetterIsCalled) {
    start("ab");
    play(GetParam().before);
    ASSERT_EQ(recorder.errorText, "") << "given up too early";
    const std::string writtenBefore = serial.written;

    play(GetParam().trigger);

    EXPECT_EQ(serial.written, writtenBefore + "b");
    EXPECT_EQ(run->state(), PollState::Scan);
    EXPECT_EQ(recorder.errorText, "a: NO ANSWER\r\n");
    EXPECT_EQ(storyEnd(3), (std::vector<std::string>{"unit a error! NO ANSWER",
                                                     "status Scanning: b", "progress 1"}));
    EXPECT_EQ(recorder.log, events.trace + "!!!! a: NO ANSWER !!!!\r\n");
    EXPECT_EQ(periods(), WaitingForEcho());
    EXPECT_EQ(run->records().unitsFound, "a");
    EXPECT_TRUE(run->records().unitDone[Slot('a')]);
    EXPECT_FALSE(run->records().unitDumped[Slot('a')]);
    EXPECT_TRUE(recorder.dumps.empty());
    EXPECT_EQ(recorder.told, std::vector<std::string>{"failed unit a: NO ANSWER"});
}

std::vector<GiveUpCase> GiveUpCases() {
    const std::string dumpLines = "365\t23:00\t007\r\n000\t00:00\t008\r\n";
    return {
        {"SilentAfterItsEcho", Echo('a'), Fire(kResponse)},
        {"SilentAfterPartOfItsTime", Join({Echo('a'), Answer("T2005:000")}), Fire(kResponse)},
        {"SilentAfterItsTime", Join({Echo('a'), TimeAnswer("2005:000:00:03")}), Fire(kResponse)},
        {"SilentDuringTheClockSetting",
         Join({Echo('a'), TimeAnswer("2005:000:00:03"), Repeat(Answer("x"), 6)}), Fire(kResponse)},
        {"SilentAfterTheClockSetting", Found('a'), Fire(kResponse)},
        {"SilentInTheMiddleOfItsDump", Join({Found('a'), Answer(kDumpHead)}), Fire(kResponse)},
        {"StreamingPastItsDeadline", Join({Found('a'), Read(kDumpHead), Read(dumpLines)}),
         Fire(kDeadline)},
        {"AnswerPastTheLimit",
         Join({Found('a'), Reads(kDumpHead + std::string(kMaxAnswerText - kDumpHead.size(), '0'))}),
         Read("0")},
    };
}

INSTANTIATE_TEST_SUITE_P(Steps, UnitGivenUpTest, ::testing::ValuesIn(GiveUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollRunTest, RecordsFollowEachUnitOfTheRun) {
    start("ac");
    const CalTime aRead = clock.time;
    play(Collected('a'));
    fire(kResponse); // b is silent
    clock.time += 3600;
    play(Join({Found('c'), Fire(kResponse)})); // c sends no dump
    timeOutRemainingLetters();

    const RunRecords& records = run->records();
    EXPECT_EQ(records.unitCount, 2);
    EXPECT_EQ(records.unitsFound, "ac");
    EXPECT_TRUE(records.unitDone[Slot('a')]);
    EXPECT_FALSE(records.unitDone[Slot('b')]);
    EXPECT_TRUE(records.unitDone[Slot('c')]);
    EXPECT_TRUE(records.unitDumped[Slot('a')]);
    EXPECT_FALSE(records.unitDumped[Slot('c')]);
    EXPECT_EQ(records.newDumpTime[Slot('a')], aRead);
    EXPECT_EQ(records.newDumpTime[Slot('b')], 0);
    EXPECT_EQ(records.newDumpTime[Slot('c')], aRead + 3600);
    EXPECT_TRUE(records.anyDumpDone);
}

// --- The end of a run ----------------------------------------------------------------------------

struct SummaryCase {
    const char* name;
    const char* unitsKnown;
    Script units;                         // the units that answer
    std::vector<std::string> runMessages; // the summary item, then the letters behind it
    std::string errorText;                // only the design's summary line
    std::string logged;                   // the "//// " lines at the end of the log
    std::vector<std::string> told;        // the lines for standard error
    std::string unitsMissing;
};

void PrintTo(const SummaryCase& row, std::ostream* out) {
    *out << row.name;
}

class RunSummaryTest : public PollRunTest, public ::testing::WithParamInterface<SummaryCase> {};

// The units found are compared with those of the previous run. A difference goes beside the
// units with the letters behind it; the error file gets the design's line alone. A run in which
// no unit answered never looks like one with nothing to report, even when none was known.
TEST_P(RunSummaryTest, ComparesTheUnitsWithThePreviousRunAndNamesTheLetters) {
    const SummaryCase& row = GetParam();
    start(row.unitsKnown);
    play(row.units);
    timeOutRemainingLetters();

    std::vector<std::string> end = {"status Ready"};
    end.insert(end.end(), row.runMessages.begin(), row.runMessages.end());
    end.push_back("ended");
    EXPECT_EQ(storyEnd(end.size()), end);
    EXPECT_EQ(events.starting("run ").size(), row.runMessages.size());
    EXPECT_EQ(recorder.errorText, row.errorText);
    const std::size_t logged = recorder.log.find("//// ");
    EXPECT_EQ(logged == std::string::npos ? "" : recorder.log.substr(logged), row.logged);
    EXPECT_EQ(recorder.told, row.told);
    EXPECT_EQ(run->records().unitsMissing, row.unitsMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Units, RunSummaryTest,
    ::testing::Values(
        SummaryCase{"NoneFound",
                    "abc",
                    {},
                    {"run error No Units Found\r\n", "run error Units not found: a, b, c"},
                    "No Units Found\r\n",
                    "//// No Units Found\r\n//// Units not found: a, b, c\r\n",
                    {"failed unit a was not found", "failed unit b was not found",
                     "failed unit c was not found"},
                    "abc"},
        SummaryCase{"NoneKnownNoneFound",
                    "",
                    {},
                    {"run error No Units Found\r\n"},
                    "No Units Found\r\n",
                    "//// No Units Found\r\n",
                    {"failed No Units Found"},
                    ""},
        SummaryCase{
            "SomeMissing",
            "abd",
            Collected('a'),
            {"run error Some Units Couldn't Be Found\r\n", "run error Units not found: b, d"},
            "Some Units Couldn't Be Found\r\n",
            "//// Some Units Couldn't Be Found\r\n//// Units not found: b, d\r\n",
            {"failed unit b was not found", "failed unit d was not found"},
            "bd"},
        SummaryCase{"NewUnits",
                    "a",
                    Join({Collected('a'), Collected('b')}),
                    {"run warning New Units Found\r\n", "run warning New units: b"},
                    "New Units Found\r\n",
                    "//// New Units Found\r\n//// New units: b\r\n",
                    {"notice unit b is new: the last run did not find it"},
                    ""},
        SummaryCase{
            "IdChanged",
            "b",
            Collected('a'),
            {"run warning Units ID Changed\r\n", "run error Units not found: b",
             "run warning New units: a"},
            "Units ID Changed\r\n",
            "//// Units ID Changed\r\n//// Units not found: b\r\n//// New units: a\r\n",
            {"failed unit b was not found", "notice unit a is new: the last run did not find it"},
            "b"},
        // The same letters in another order differ, as the design compares the texts, but no
        // letter is missing or new.
        SummaryCase{"SameLettersInAnotherOrder",
                    "ba",
                    Join({Collected('a'), Collected('b')}),
                    {"run warning Units ID Changed\r\n"},
                    "Units ID Changed\r\n",
                    "//// Units ID Changed\r\n",
                    {},
                    ""},
        SummaryCase{"SameUnits", "a", Collected('a'), {}, "", "", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollRunTest, SilentLastUnitEndsTheRun) {
    start("p");
    for (int calls = 0; calls < 20 && serial.written.back() != 'p'; ++calls)
        fire(kResponse);
    play(Join({Echo('p'), Fire(kResponse)}));

    EXPECT_EQ(run->state(), PollState::Idle);
    EXPECT_EQ(recorder.errorText, "p: NO ANSWER\r\n");
    EXPECT_EQ(storyEnd(3),
              (std::vector<std::string>{"unit p error! NO ANSWER", "status Ready", "ended"}));
    EXPECT_EQ(periods(), Periods{});
}

struct QuitCase {
    const char* arg2;
    bool quits;
};

void PrintTo(const QuitCase& row, std::ostream* out) {
    *out << "word \"" << row.arg2 << '"';
}

class QuitAfterRunTest : public PollRunTest, public ::testing::WithParamInterface<QuitCase> {};

// A second command-line word makes the run unattended: the program ends after it.
TEST_P(QuitAfterRunTest, FollowsTheSecondWord) {
    start("", GetParam().arg2);
    timeOutRemainingLetters();

    EXPECT_EQ(events.quits, GetParam().quits ? 1 : 0);
    EXPECT_EQ(events.events.back(), GetParam().quits ? "quit" : "ended");
}

INSTANTIATE_TEST_SUITE_P(Words, QuitAfterRunTest,
                         ::testing::Values(QuitCase{"", false}, QuitCase{"x", true},
                                           QuitCase{"2", true}));

struct LostCase {
    const char* name;
    const char* unitsKnown;
    Script before;
    std::vector<std::string> story; // after the loss
    std::string errorText;
    std::vector<std::string> told; // a loss during the poll run is a failure of the run
};

void PrintTo(const LostCase& row, std::ostream* out) {
    *out << row.name;
}

class PortLostTest : public PollRunTest, public ::testing::WithParamInterface<LostCase> {};

// Nothing more can be collected once the device is gone: a run in progress ends at once, the
// unit being talked to is not blamed, and the error text tells the operator.
TEST_P(PortLostTest, EndsTheRunAndIsReportedInTheErrorText) {
    const LostCase& row = GetParam();
    start(row.unitsKnown);
    play(row.before);
    events.events.clear();

    serial.onLost("COM1");

    EXPECT_EQ(run->state(), PollState::Idle);
    EXPECT_EQ(recorder.errorText, row.errorText);
    EXPECT_EQ(recorder.told, row.told);
    EXPECT_EQ(story(), row.story);
    EXPECT_EQ(periods(), Periods{});
}

INSTANTIATE_TEST_SUITE_P(
    When, PortLostTest,
    ::testing::Values(LostCase{"CallingLetters",
                               "a",
                               {},
                               {"status Ready", "run error No Units Found\r\n",
                                "run error Units not found: a", "ended"},
                               "Serial port lost: COM1\r\nNo Units Found\r\n",
                               {"failed Serial port lost: COM1", "failed unit a was not found"}},
                      LostCase{"InTheMiddleOfAnAnswer",
                               "a",
                               Join({Found('a'), Read("D\r\nUNIT a")}),
                               {"status Ready", "ended"},
                               "Serial port lost: COM1\r\n",
                               {"failed Serial port lost: COM1"}},
                      LostCase{"AfterTheRun",
                               "a",
                               Join({Collected('a'), Repeat(Fire(kResponse), 15)}),
                               {},
                               "Serial port lost: COM1\r\n",
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A further run in the same session (Collect Now) -------------------------------------------

TEST_F(PollRunTest, AFurtherRunKeepsBooksOfItsOwnOnThePortThatIsOpen) {
    start("a");
    play(Collected('a'));
    timeOutRemainingLetters();
    serial.written.clear();
    recorder.errorText.clear();

    ASSERT_TRUE(run->StartPollRun());

    EXPECT_EQ(serial.openCalls.size(), 1U) << "the open port is kept";
    EXPECT_EQ(run->records().unitCount, 0);
    EXPECT_EQ(run->records().unitsFound, "");
    EXPECT_FALSE(run->records().unitDone[Slot('a')]);
    EXPECT_FALSE(run->records().unitDumped[Slot('a')]);
    EXPECT_FALSE(run->records().anyDumpDone);
    timeOutRemainingLetters();
    EXPECT_EQ(serial.written, "aaaabcdefghijklmnop");
    EXPECT_EQ(recorder.errorText, "No Units Found\r\n") << "its own summary";
}

TEST_F(PollRunTest, AFurtherRunOpensThePortThatFailedBefore) {
    serial.openResult = kSerialOpenFailed;
    makeRun("", "");
    ASSERT_FALSE(run->StartPollRun());
    serial.openResult = kSerialOk;

    ASSERT_TRUE(run->StartPollRun());

    EXPECT_EQ(serial.openCalls, (std::vector<std::string>{"COM1", "COM1"}));
    EXPECT_EQ(serial.written, "a");
    EXPECT_EQ(run->state(), PollState::Scan);
}

// A run or a loopback test holds the line; a manual clock setting that a silent unit never
// finishes has no timer to end it, so it does not, and a new run takes the line from it.
TEST_F(PollRunTest, ANewRunTakesTheLineFromAnUnfinishedClockSetting) {
    start("");
    EXPECT_TRUE(run->running());
    timeOutRemainingLetters();
    EXPECT_FALSE(run->running());
    run->loopbackTest();
    EXPECT_TRUE(run->running());
    for (int calls = 0; calls < 20 && run->state() == PollState::Loopback; ++calls)
        fire(kResponse);
    run->setCurrentTime();
    play(Answer("T2005:0"));
    EXPECT_FALSE(run->running());
    serial.written.clear();

    ASSERT_TRUE(run->StartPollRun());
    play(Echo('a'));

    EXPECT_EQ(serial.written, "aT");
    EXPECT_EQ(run->state(), PollState::ClockRead);
    EXPECT_EQ(events.events.back(), "found a");
}

// --- The operator's commands after a run ---------------------------------------------------------

// A unit that answers "T" has its clock set to the PC's time; no dump follows, and the clock
// read is no last-dump time.
TEST_F(PollRunTest, ManualClockSettingSetsTheClockOnly) {
    startAndEnd("");
    run->setCurrentTime();
    EXPECT_EQ(serial.written, "T");
    EXPECT_EQ(run->state(), PollState::ClockRead);
    EXPECT_EQ(periods(), Periods{}) << "nobody may be listening";

    play(Join({TimeAnswer("2004:365:23:50"), ClockEchoes()}));

    EXPECT_EQ(serial.written, "T2005:000:00:03");
    EXPECT_EQ(run->state(), PollState::Idle);
    EXPECT_EQ(periods(), Periods{});
    EXPECT_TRUE(story().empty());
    EXPECT_EQ(recorder.errorText, "");
    EXPECT_EQ(run->records().newDumpTime, (std::array<CalTime, kUnitSlots>{}));
}

// The run has already ended and told its books; a unit that stops echoing the clock characters
// must not make it end a second time.
TEST_F(PollRunTest, SilentUnitInAManualClockSettingDoesNotEndTheRunAgain) {
    startAndEnd("ab");
    const std::string errorText = recorder.errorText;
    run->setCurrentTime();
    play(Join({TimeAnswer("2005:000:00:03"), Repeat(Answer("x"), 3)}));

    for (int fired = 0; fired < 3 && timers.response.isActive(); ++fired)
        fire(kResponse);

    EXPECT_EQ(recorder.errorText, errorText);
    EXPECT_EQ(story(), (std::vector<std::string>{"status Ready", "ended"}));
    EXPECT_EQ(run->state(), PollState::Idle);
}

// A loopback plug echoes every letter: one message box per letter, then the end of the test.
TEST_F(PollRunTest, LoopbackTestShowsEachEchoUpToLetterP) {
    startAndEnd("");
    run->loopbackTest();
    EXPECT_EQ(serial.written, "a");
    EXPECT_EQ(run->state(), PollState::Loopback);
    EXPECT_EQ(periods(), WaitingForEcho());

    for (char letter = 'a'; letter <= 'p'; ++letter)
        play(Answer(std::string(1, letter)));

    const std::vector<std::string> boxes = events.starting("box ");
    ASSERT_EQ(boxes.size(), 16U);
    EXPECT_EQ(boxes.front(), "box info Sent:   a\r\nEcho:   a");
    EXPECT_EQ(boxes.back(), "box info Sent:   p\r\nEcho:   p");
    EXPECT_EQ(serial.written, "abcdefghijklmnop");
    EXPECT_EQ(run->state(), PollState::Idle);
    EXPECT_EQ(storyEnd(2), (std::vector<std::string>{"status Ready", "ended"}));
    EXPECT_EQ(periods(), Periods{});
}

TEST_F(PollRunTest, LoopbackLetterWithoutEchoIsPassedBy) {
    startAndEnd("");
    run->loopbackTest();
    fire(kResponse);
    play(Answer("b"));

    EXPECT_EQ(serial.written, "abc");
    EXPECT_EQ(events.starting("box "),
              (std::vector<std::string>{"box info Sent:   b\r\nEcho:   b"}));
}

// Text that no conversation consumes keeps only a recent tail, which is all the loopback test
// can show of it.
TEST_F(PollRunTest, TextOutsideAConversationKeepsOnlyARecentTail) {
    startAndEnd("");
    const std::string noise(SerialPort::kReadBufferSize, '#');
    play(Join({Repeat(Read(noise), 200), Quiet()}));
    run->loopbackTest();
    play(Answer("a"));

    const std::vector<std::string> boxes = events.starting("box ");
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_LE(boxes[0].size(),
              std::string("box info Sent:   a\r\nEcho:   a").size() + 2 * kMaxAnswerText);
    EXPECT_EQ(boxes[0].back(), 'a');
}

} // namespace
} // namespace valdex
