/*
 * Checks what applySettings() does to a run in progress. Accepted values go to the open port, or
 * to a newly opened one, and into valdex4.ini at once; refused ones bring a message and leave the
 * file as it was. The store hours are checked before the port is touched, so a refusal there has
 * no effect on the line. The tests start from a run on COM1, change a copy of the settings, and
 * compare the fake port's records, the events and the file.
 */
#include "collector_fixture.h"

#include <optional>
#include <vector>

namespace valdex::test {
namespace {

// Both the start and the expected files are built from these keys, so ConfigFileText(kRunKeys) is
// valdex4.ini as it stood before applySettings().
const ConfigOverrides kRunKeys = {{"UNITS_FOUND", "ab"}, {"LAST_DUMP_TIME_A", "2006:02:28:17"}};

// A started run on COM1 at 9600 baud, 8 data bits, no parity, one stop bit, no handshaking.
class SettingsTest : public CollectorTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWith(kRunKeys));
        // The fake port records the names it is asked to open, so this first COM1 stays at the
        // head of the lists the tests compare.
        ASSERT_EQ(serial.openCalls, std::vector<std::string>{"COM1"});
        events.events.clear();
    }
};

TEST_F(SettingsTest, SamePortTakesTheNewLineAndTheSettingsKeysAreSaved) {
    // The test edits its own copy of the values in force; nothing takes effect until
    // applySettings() gets it.
    ConfigValues chosen = collector->settings();
    chosen.baud = 19200;
    chosen.dataBits = 7;
    chosen.parity = Parity::Even;
    chosen.stopBits = StopBits::Two;
    chosen.handshaking = Handshaking::Hardware;
    chosen.timeoutMs = 500;
    // Only the time of day counts: the file below gets 07:30 and nothing of the year 2000.
    chosen.storeHourStart = LocalTime(2000, 1, 1, 7, 30);
    chosen.storeHourEnd = LocalTime(2000, 1, 1, 22, 15);
    chosen.logNonStoreHourEntrance = true;
    chosen.logError = false;
    chosen.debugMode = true;
    chosen.boxVersion = "1";
    chosen.autoExit = true;
    chosen.autoExitMin = 45;

    EXPECT_TRUE(collector->applySettings(chosen));

    EXPECT_TRUE(events.events.empty()) << "the run goes on";
    // The port name is unchanged, so the open port is given the new line and no second open is
    // recorded.
    EXPECT_EQ(serial.openCalls, std::vector<std::string>{"COM1"});
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(serial.lastLine, (FakeSerialPort::Line{19200, 7, Parity::Even, StopBits::Two}));
    EXPECT_EQ(serial.lastHandshaking, Handshaking::Hardware);
    EXPECT_EQ(collector->settings().timeoutMs, 500);
    // The file is read without ending the run, which shows that applySettings() writes it itself.
    // Even parity and two stop bits are both stored as 2, hardware handshaking as 1, and switches
    // as 0 or 1. The units found and the last-dump time belong to the run, not to the choice, and
    // keep their values.
    EXPECT_EQ(ReadTextFile("valdex4.ini"), ConfigFileText({{"BAUD", "19200"},
                                                           {"DATA_BITS", "7"},
                                                           {"PARITY", "2"},
                                                           {"STOP_BITS", "2"},
                                                           {"HANDSHAKING", "1"},
                                                           {"TIMEOUT", "500"},
                                                           {"UNITS_FOUND", "ab"},
                                                           {"STORE_HOUR_START", "07:30"},
                                                           {"STORE_HOUR_END", "22:15"},
                                                           {"LOG_NON_STORE_HOUR_ENTRANCE", "1"},
                                                           {"LOG_ERROR", "0"},
                                                           {"DEBUG_MODE", "1"},
                                                           {"BOX_VER", "1"},
                                                           {"AUTO_EXIT", "1"},
                                                           {"AUTO_EXIT_INT", "45"},
                                                           {"LAST_DUMP_TIME_A", "2006:02:28:17"}}));
}

TEST_F(SettingsTest, ChangedPortIsReopenedSetUpAndSaved) {
    ConfigValues chosen = collector->settings();
    chosen.portName = "COM2";
    chosen.baud = 4800;

    EXPECT_TRUE(collector->applySettings(chosen));

    EXPECT_TRUE(events.events.empty()) << "the run goes on";
    EXPECT_EQ(serial.openCalls, (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_TRUE(serial.opened);
    EXPECT_EQ(serial.openedName, "COM2");
    // The values that were not changed, 8 data bits, no parity and one stop bit, have to be set on
    // the new port along with the 4800 baud.
    EXPECT_EQ(serial.lastLine, (FakeSerialPort::Line{4800, 8, Parity::None, StopBits::One}));
    EXPECT_EQ(collector->settings().portName, "COM2");
    ConfigOverrides saved = kRunKeys;
    saved.insert(saved.begin(), {{"PORT", "COM2"}, {"BAUD", "4800"}});
    EXPECT_EQ(ReadTextFile("valdex4.ini"), ConfigFileText(saved));
}

// Settings that are refused: the message, and valdex4.ini as it was.
struct RefusedCase {
    const char* name;
    // A plain function pointer, so a row can give a named function or a lambda without captures.
    void (*choose)(ConfigValues& chosen);
    // This and the next two are what the fake port answers to each step; 0 means success.
    int openResult;
    int setLineResult;
    int setHandshakingResult;
    std::vector<std::string> events;    // the status line and the box, with its reason
    std::vector<std::string> openCalls; // including the start's
};

void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedSettingsTest : public SettingsTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettingsTest, ShowTheirMessageAndAreNotSaved) {
    const RefusedCase& row = GetParam();
    ConfigValues chosen = collector->settings();
    row.choose(chosen);
    // The results are changed only now, after the set-up has started the run on a working port, so
    // that they strike applySettings() and not the start.
    serial.openResult = row.openResult;
    serial.setLineResult = row.setLineResult;
    serial.setHandshakingResult = row.setHandshakingResult;
    serial.openError = "the system's reason";

    EXPECT_FALSE(collector->applySettings(chosen));

    EXPECT_EQ(events.events, row.events);
    EXPECT_EQ(serial.openCalls, row.openCalls);
    // The port in the settings stays COM1 even where COM2 was tried.
    EXPECT_EQ(collector->settings().portName, "COM1");
    EXPECT_EQ(ReadTextFile("valdex4.ini"), ConfigFileText(kRunKeys));
}

// Store hours, a port and a line chosen together.
void EndBeforeStart(ConfigValues& chosen) {
    // COM2 and 19200 are chosen along with the wrong hours so that a port touched before the hours
    // are checked would show, as a second entry in openCalls or as a changed line.
    chosen.portName = "COM2";
    chosen.baud = 19200;
    chosen.storeHourStart = LocalTime(2000, 1, 1, 9, 0);
    chosen.storeHourEnd = LocalTime(2000, 1, 1, 8, 30);
}

void EndAtStart(ConfigValues& chosen) {
    chosen.portName = "COM2";
    chosen.baud = 19200;
    chosen.storeHourStart = LocalTime(2000, 1, 1, 9, 0);
    // Equal times are refused as well: the end must be strictly later than the start.
    chosen.storeHourEnd = chosen.storeHourStart;
}

// A warning box alone, without the status line that goes with a port failure.
const std::vector<std::string> kStoreHoursBox = {
    "box warning Store Hour end time should be later than start time"};

// The store-hour rows open nothing beyond the start's COM1. A port that cannot be opened gives
// COM1, COM2, COM1: the start, the attempt and the return to the former port. A refused line or
// handshaking is met on the port that is already open, so it adds no open; its box speaks of the
// setup while the status line names COM1.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedSettingsTest,
    ::testing::Values(
        RefusedCase{"StoreHoursEndBeforeStart", EndBeforeStart, 0, 0, 0, kStoreHoursBox, {"COM1"}},
        RefusedCase{"StoreHoursEndAtStart", EndAtStart, 0, 0, 0, kStoreHoursBox, {"COM1"}},
        RefusedCase{"NewPortCannotBeOpened",
                    [](ConfigValues& chosen) { chosen.portName = "COM2"; },
                    kSerialOpenFailed,
                    0,
                    0,
                    {"status Port COM2 failed: the system's reason",
                     "box error Failed to open comm port:COM2 [the system's reason]"},
                    {"COM1", "COM2", "COM1"}},
        RefusedCase{"LineRefused",
                    [](ConfigValues& chosen) { chosen.baud = 19200; },
                    0,
                    kSerialBadSetting,
                    0,
                    {"status Port COM1 failed: the system's reason",
                     "box error Failed to setup comm port [the system's reason]"},
                    {"COM1"}},
        RefusedCase{"HandshakingRefused",
                    [](ConfigValues& chosen) { chosen.handshaking = Handshaking::Software; },
                    0,
                    0,
                    kSerialRefused,
                    {"status Port COM1 failed: the system's reason",
                     "box error Failed to setup comm port [the system's reason]"},
                    {"COM1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Store hours that end before they start leave the run exactly as it was.
TEST_F(SettingsTest, RefusedStoreHoursChangeNothing) {
    const ConfigValues before = collector->settings();
    const std::optional<FakeSerialPort::Line> lineBefore = serial.lastLine;
    ConfigValues chosen = before;
    EndBeforeStart(chosen);

    collector->applySettings(chosen);

    // 19200 baud, 09:00 and 08:30 were chosen. Finding the old values shows that no part of the
    // choice is taken over before the hours are checked.
    EXPECT_EQ(collector->settings().baud, before.baud);
    EXPECT_EQ(collector->settings().storeHourStart, before.storeHourStart);
    EXPECT_EQ(collector->settings().storeHourEnd, before.storeHourEnd);
    EXPECT_TRUE(serial.opened);
    // The chosen 19200 baud would show here if the line had been set before the refusal.
    EXPECT_EQ(serial.lastLine, lineBefore);
}

} // namespace
} // namespace valdex::test
