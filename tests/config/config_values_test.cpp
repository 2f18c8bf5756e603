/*
 * Checks how the text of the settings file turns into typed values and back. Many cases start from
 * one complete sample text and change single lines of it, so that a result can be put down to that
 * line. Reading comes first: required and optional keys, then store hours and the time of a unit's
 * last dump through their own functions. Writing is split between the settings keys and the
 * records of a run, and the settings writer has to leave the lines of the records as they are.
 */
#include "config/config_values.h"
#include "tests/support/calendar.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace {

using valdex::CalTime;
using valdex::ConfigValues;
using valdex::test::LocalTime;

// Holds the required keys and the line settings but no ARCHIVE, STORE or TIME_ZONE, which a test
// of those keys must add. Tests find lines by their exact text including \r\n, so a value changed
// here also has to be changed in the rows that name it.
const std::string kShippedFile = "PORT=COM1\r\n"
                                 "BAUD=9600\r\n"
                                 "DATA_BITS=8\r\n"
                                 "PARITY=0\r\n"
                                 "STOP_BITS=0\r\n"
                                 "HANDSHAKING=0\r\n"
                                 "TIMEOUT=200\r\n"
                                 "UNITS_FOUND=abd\r\n"
                                 "STORE_HOUR_START=08:00\r\n"
                                 "STORE_HOUR_END=21:00\r\n"
                                 "LOG_NON_STORE_HOUR_ENTRANCE=0\r\n"
                                 "LOG_ERROR=1\r\n"
                                 "LOG_ALL=1\r\n"
                                 "DEBUG_MODE=0\r\n"
                                 "BOX_VER=2\r\n"
                                 "AUTO_EXIT=1\r\n"
                                 "AUTO_EXIT_INT=30\r\n"
                                 "LAST_DUMP_TIME_A=2004:05:12:17\r\n"
                                 "#END\r\n";

// The text with its first copy of line replaced ("" removes it).
std::string Replaced(std::string text, const std::string& line, const std::string& replacement) {
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // The failure above does not end the function, since gtest's ASSERT macros cannot be used
    // where a value is returned. Without this check, replace would throw std::out_of_range for
    // npos.
    if (at != std::string::npos)
        text.replace(at, line.size(), replacement);
    return text;
}

std::string WithLine(const std::string& line, const std::string& replacement) {
    return Replaced(kShippedFile, line, replacement);
}

TEST(ReadConfigValuesTest, ReadsEveryKeyOfTheShippedFile) {
    ConfigValues values;
    ASSERT_TRUE(valdex::ReadConfigValues(kShippedFile, values).ok);
    EXPECT_EQ(values.portName, "COM1");
    EXPECT_EQ(values.baud, 9600);
    EXPECT_EQ(values.dataBits, 8);
    EXPECT_EQ(values.parity, valdex::Parity::None);
    // The file holds a code, not a count: 0 is one stop bit, and the writer's test below expects 2
    // for two.
    EXPECT_EQ(values.stopBits, valdex::StopBits::One);
    EXPECT_EQ(values.handshaking, valdex::Handshaking::None);
    EXPECT_EQ(values.timeoutMs, 200);
    EXPECT_EQ(values.unitsKnown, "abd");
    // Store hours carry the date 1 January 2000; the file gives just the hour and minute.
    EXPECT_EQ(values.storeHourStart, LocalTime(2000, 1, 1, 8, 0));
    EXPECT_EQ(values.storeHourEnd, LocalTime(2000, 1, 1, 21, 0));
    EXPECT_FALSE(values.logNonStoreHourEntrance);
    EXPECT_TRUE(values.logError);
    EXPECT_TRUE(values.logAll);
    EXPECT_FALSE(values.debugMode);
    EXPECT_EQ(values.boxVersion, "2");
    EXPECT_TRUE(values.autoExit);
    EXPECT_EQ(values.autoExitMin, 30);
}

struct MissingRow {
    const char* name;
    std::string line;
    std::string replacement;
    const char* missingKey; // empty when the read succeeds
};

class MissingKeyTest : public testing::TestWithParam<MissingRow> {};

TEST_P(MissingKeyTest, OnlyTheRequiredKeysFailTheReadAndAreNamed) {
    ConfigValues values;
    const valdex::ConfigRead read =
        valdex::ReadConfigValues(WithLine(GetParam().line, GetParam().replacement), values);
    // Success goes with an empty missingKey, and a failure names the key without its '='.
    EXPECT_EQ(read.ok, *GetParam().missingKey == '\0');
    EXPECT_EQ(read.missingKey, GetParam().missingKey);
}

// An empty value fails a required key just as a missing line does, as LOG_ERROR, DEBUG_MODE and
// BOX_VER show. STORE_HOUR_START differs: its line must be there, but an empty value still passes.
// The last four rows remove or empty PORT, BAUD, TIMEOUT and UNITS_FOUND, and the read still
// succeeds.
INSTANTIATE_TEST_SUITE_P(
    Rows, MissingKeyTest,
    testing::Values(
        MissingRow{"StoreHourStartMissing", "STORE_HOUR_START=08:00\r\n", "", "STORE_HOUR_START"},
        MissingRow{"StoreHourEndMissing", "STORE_HOUR_END=21:00\r\n", "", "STORE_HOUR_END"},
        MissingRow{"StoreHourStartEmpty", "STORE_HOUR_START=08:00\r\n", "STORE_HOUR_START=\r\n",
                   ""},
        MissingRow{"LogNonStoreHourMissing", "LOG_NON_STORE_HOUR_ENTRANCE=0\r\n", "",
                   "LOG_NON_STORE_HOUR_ENTRANCE"},
        MissingRow{"LogErrorEmpty", "LOG_ERROR=1\r\n", "LOG_ERROR=\r\n", "LOG_ERROR"},
        MissingRow{"LogAllMissing", "LOG_ALL=1\r\n", "", "LOG_ALL"},
        MissingRow{"DebugModeEmpty", "DEBUG_MODE=0\r\n", "DEBUG_MODE=\r\n", "DEBUG_MODE"},
        MissingRow{"BoxVersionEmpty", "BOX_VER=2\r\n", "BOX_VER=\r\n", "BOX_VER"},
        MissingRow{"AutoExitMissing", "AUTO_EXIT=1\r\n", "", "AUTO_EXIT"},
        MissingRow{"AutoExitIntMissing", "AUTO_EXIT_INT=30\r\n", "", "AUTO_EXIT_INT"},
        MissingRow{"PortMissing", "PORT=COM1\r\n", "", ""},
        MissingRow{"BaudEmpty", "BAUD=9600\r\n", "BAUD=\r\n", ""},
        MissingRow{"TimeoutMissing", "TIMEOUT=200\r\n", "", ""},
        MissingRow{"UnitsFoundMissing", "UNITS_FOUND=abd\r\n", "", ""}),
    [](const testing::TestParamInfo<MissingRow>& info) { return info.param.name; });

TEST(ReadConfigValuesTest, OptionalKeysMissingGiveEmptyTextAndZero) {
    ConfigValues values;
    // Set beforehand to show that a missing key overwrites the old value with "" or 0 rather than
    // leaving it, which matters when the same ConfigValues is read into again.
    values.portName = "COM4";
    values.timeoutMs = 500;
    const std::string text = Replaced(WithLine("TIMEOUT=200\r\n", ""), "PORT=COM1\r\n", "");
    ASSERT_TRUE(valdex::ReadConfigValues(text, values).ok);
    EXPECT_EQ(values.portName, "");
    EXPECT_EQ(values.timeoutMs, 0);
    EXPECT_EQ(values.centralArchive, "");
    EXPECT_EQ(values.store, "");
    EXPECT_EQ(values.timeZone, "");
}

TEST(ReadConfigValuesTest, CentralArchiveAndStoreAreReadAsTheyStand) {
    ConfigValues values;
    // The new lines go in front of #END by replacing that mark with themselves and a new mark. The
    // address holds an '=' of its own, which must not cut the value short, and the store's name
    // keeps its comma and spaces.
    const std::string text =
        WithLine("#END\r\n", "ARCHIVE=postgresql://central.example/counts?sslmode=require\r\n"
                             "STORE=Shop 12, North\r\nTIME_ZONE=Europe/Berlin\r\n#END\r\n");
    ASSERT_TRUE(valdex::ReadConfigValues(text, values).ok);
    EXPECT_EQ(values.centralArchive, "postgresql://central.example/counts?sslmode=require");
    EXPECT_EQ(values.store, "Shop 12, North");
    EXPECT_EQ(values.timeZone, "Europe/Berlin");
}

struct StoreHourRow {
    const char* name;
    std::string value;
    int day;
    int hour;
    int minute;
};

class StoreHourTest : public testing::TestWithParam<StoreHourRow> {};

TEST_P(StoreHourTest, ReadsHourAndMinuteOnTheFirstOfJanuary2000) {
    const std::string text = "STORE_HOUR_START=" + GetParam().value + "\r\n#END\r\n";
    CalTime time = 0;
    ASSERT_TRUE(valdex::ReadStoreHour(text, "STORE_HOUR_START=", time));
    EXPECT_EQ(time, LocalTime(2000, 1, GetParam().day, GetParam().hour, GetParam().minute));
}

// Fields out of range are carried over, not refused: 23:75 is 24:15, so 00:15 on 2 January.
// Without a colon the whole value counts as minutes, so 30 is 00:30.
INSTANTIATE_TEST_SUITE_P(Rows, StoreHourTest,
                         testing::Values(StoreHourRow{"TwoDigits", "08:00", 1, 8, 0},
                                         StoreHourRow{"OneDigitEach", "8:5", 1, 8, 5},
                                         StoreHourRow{"MinuteRollsIntoTheHour", "21:60", 1, 22, 0},
                                         StoreHourRow{"HourRollsIntoTheNextDay", "23:75", 2, 0, 15},
                                         StoreHourRow{"NoColonReadsAsMinutes", "30", 1, 0, 30}),
                         [](const testing::TestParamInfo<StoreHourRow>& info) {
                             return info.param.name;
                         });

// The text has the other store hour key, so the read must fail for the key asked for and not take
// its neighbour's value.
TEST(StoreHourTest, MissingKeyFails) {
    CalTime time = 0;
    EXPECT_FALSE(valdex::ReadStoreHour("STORE_HOUR_END=21:00\r\n", "STORE_HOUR_START=", time));
}

struct LastDumpRow {
    const char* name;
    std::string value;
    // When false, the expected result is 0, which stands for no usable time, and the date fields
    // are not looked at.
    bool valid;
    int year, month, day, hour;
};

class LastDumpTimeTest : public testing::TestWithParam<LastDumpRow> {};

TEST_P(LastDumpTimeTest, ReadsFieldsByFixedPositions) {
    const LastDumpRow& row = GetParam();
    const CalTime expected = row.valid ? LocalTime(row.year, row.month, row.day, row.hour, 0) : 0;
    EXPECT_EQ(valdex::ReadLastDumpTime(row.value), expected);
}

// Year, month, day and hour are taken from offsets 0, 5, 8 and 11, whatever stands between them.
// In 2004:5:12:17 the month is therefore "5:", the day "2:" and the hour "7", giving 2 May at
// 07:00. Month 13 rolls into January of the next year, while a year of 0 or a time before 1970
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, LastDumpTimeTest,
    testing::Values(LastDumpRow{"AsWritten", "2004:05:12:17", true, 2004, 5, 12, 17},
                    LastDumpRow{"SeparatorsIgnored", "2004-05-12 17", true, 2004, 5, 12, 17},
                    LastDumpRow{"ShortFieldsShiftPositions", "2004:5:12:17", true, 2004, 5, 2, 7},
                    LastDumpRow{"NoHour", "2004:05:12", true, 2004, 5, 12, 0},
                    LastDumpRow{"CutShortHour", "2004:05:12:1", true, 2004, 5, 12, 1},
                    LastDumpRow{"MonthRollsOver", "2004:13:01:00", true, 2005, 1, 1, 0},
                    LastDumpRow{"ZeroYear", "0000:05:12:17", false, 0, 0, 0, 0},
                    LastDumpRow{"Letters", "abcd:ef:gh:ij", false, 0, 0, 0, 0},
                    LastDumpRow{"Before1970", "1969:06:01:00", false, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<LastDumpRow>& info) { return info.param.name; });

// Each of the sixteen settings differs from the sample's value, so a key the writer skips shows up
// as a difference. unitsKnown stays unset, as the settings writer must not touch UNITS_FOUND.
ConfigValues ChangedSettings() {
    ConfigValues values;
    values.portName = "COM3";
    values.baud = 19200;
    values.dataBits = 7;
    values.parity = valdex::Parity::Even;
    values.stopBits = valdex::StopBits::Two;
    values.handshaking = valdex::Handshaking::Hardware;
    values.timeoutMs = 500;
    values.storeHourStart = LocalTime(2000, 1, 1, 8, 5);
    values.storeHourEnd = LocalTime(2000, 1, 1, 22, 30);
    values.logNonStoreHourEntrance = true;
    values.logError = false;
    values.logAll = false;
    values.debugMode = true;
    values.boxVersion = "1";
    values.autoExit = false;
    values.autoExitMin = 45;
    // Values the writers must not put into the file: the file's own stay as they stand.
    values.centralArchive = "postgresql://elsewhere/other";
    values.store = "other";
    values.timeZone = "Asia/Kolkata";
    return values;
}

TEST(WriteSettingsKeysTest, RewritesTheSixteenKeysAndNothingElse) {
    // Mixed line ends check that a rewritten line keeps its own: PORT ends in a lone \n before and
    // after. Enum values go out as numbers, so Parity::Even is written as 2 and
    // Handshaking::Hardware as 1.
    std::string text =
        "; shop 12\n"
        "PORT=COM1\n"
        "BAUD=9600\r\nDATA_BITS=8\r\nPARITY=0\r\nSTOP_BITS=0\r\nHANDSHAKING=0\r\n"
        "TIMEOUT=200\r\nUNITS_FOUND=abd\r\n"
        "STORE_HOUR_START=08:00\r\nSTORE_HOUR_END=21:00\r\n"
        "LOG_NON_STORE_HOUR_ENTRANCE=0\r\nLOG_ERROR=1\r\nLOG_ALL=1\r\n"
        "DEBUG_MODE=0\r\nBOX_VER=2\r\nAUTO_EXIT=1\r\nAUTO_EXIT_INT=30\r\n"
        "\r\n"
        "ARCHIVE=postgresql://central.example/counts?sslmode=require\r\n"
        "STORE=Shop 12\r\nTIME_ZONE=Europe/Berlin\r\n"
        "LAST_DUMP_TIME_A=2004:05:12:17\r\nLAST_DUMP_AT_A=2004-05-12T17:05:00+02:00\r\n#END\r\n";
    valdex::WriteSettingsKeys(text, ChangedSettings());
    EXPECT_EQ(
        text,
        "; shop 12\n"
        "PORT=COM3\n"
        "BAUD=19200\r\nDATA_BITS=7\r\nPARITY=2\r\nSTOP_BITS=2\r\nHANDSHAKING=1\r\n"
        "TIMEOUT=500\r\nUNITS_FOUND=abd\r\n"
        "STORE_HOUR_START=08:05\r\nSTORE_HOUR_END=22:30\r\n"
        "LOG_NON_STORE_HOUR_ENTRANCE=1\r\nLOG_ERROR=0\r\nLOG_ALL=0\r\n"
        "DEBUG_MODE=1\r\nBOX_VER=1\r\nAUTO_EXIT=0\r\nAUTO_EXIT_INT=45\r\n"
        "\r\n"
        "ARCHIVE=postgresql://central.example/counts?sslmode=require\r\n"
        "STORE=Shop 12\r\nTIME_ZONE=Europe/Berlin\r\n"
        "LAST_DUMP_TIME_A=2004:05:12:17\r\nLAST_DUMP_AT_A=2004-05-12T17:05:00+02:00\r\n#END\r\n");
}

// A line number that names no setting is refused by the port, and stays in the file as it was.
TEST(WriteSettingsKeysTest, LineNumbersNamingNoSettingAreWrittenBackAsRead) {
    const std::string text = Replaced(
        Replaced(WithLine("PARITY=0\r\n", "PARITY=7\r\n"), "STOP_BITS=0\r\n", "STOP_BITS=3\r\n"),
        "HANDSHAKING=0\r\n", "HANDSHAKING=-1\r\n");
    ConfigValues values;
    ASSERT_TRUE(valdex::ReadConfigValues(text, values).ok);
    // The enums can carry a number that has no named value, so 7, 3 and -1 survive the read
    // instead of being turned into a default.
    EXPECT_EQ(valdex::LineSettingNumber(values.parity), 7);
    EXPECT_EQ(valdex::LineSettingNumber(values.stopBits), 3);
    EXPECT_EQ(valdex::LineSettingNumber(values.handshaking), -1);

    std::string rewritten = text;
    valdex::WriteSettingsKeys(rewritten, values);
    // The whole text can match because the sample's store hours already have two digits; a value
    // such as 8:5 would be written back as 08:05.
    EXPECT_EQ(rewritten, text);
}

TEST(WriteSettingsKeysTest, MissingKeyGoesAboveTheEndMarkOrNowhere) {
    std::string withEnd = WithLine("TIMEOUT=200\r\n", "");
    valdex::WriteSettingsKeys(withEnd, ChangedSettings());
    // The key comes back just above #END, after the last dump line, and not in its old place
    // behind HANDSHAKING.
    EXPECT_NE(withEnd.find("LAST_DUMP_TIME_A=2004:05:12:17\r\nTIMEOUT=500\r\n#END\r\n"),
              std::string::npos);

    // With no end mark there is no place to insert, so TIMEOUT is left out, while keys that have a
    // line are still rewritten.
    std::string withoutEnd = Replaced(WithLine("TIMEOUT=200\r\n", ""), "#END\r\n", "");
    valdex::WriteSettingsKeys(withoutEnd, ChangedSettings());
    EXPECT_EQ(withoutEnd.find("TIMEOUT="), std::string::npos);
    EXPECT_NE(withoutEnd.find("PORT=COM3\r\n"), std::string::npos);
    EXPECT_NE(withoutEnd.find("AUTO_EXIT_INT=45\r\n"), std::string::npos);
}

TEST(ApplyRunRecordsTest, WritesStampedUnitsToTheHourInLetterOrderThenTheUnitsFound) {
    // Has to stand before the LocalTime calls: the stamps and the +01:00 in the expected text both
    // depend on the zone in force.
    const valdex::test::TimeZoneScope zone("Europe/Berlin");
    std::string text = "STORE=Shop 12\r\nUNITS_FOUND=abd\r\n"
                       "LAST_DUMP_TIME_A=2004:05:12:17\r\n"
                       "LAST_DUMP_TIME_B=2004:05:12:17\r\n"
                       "#END\r\n";
    // Indexed by letter, 'a' at 0 to 'p' at 15. An entry left at 0 means no new stamp, which is
    // why the line of b stays as it was.
    std::array<CalTime, 16> times{};
    times['a' - 'a'] = LocalTime(2005, 1, 1, 17, 59);
    times['p' - 'a'] = LocalTime(2005, 1, 2, 0, 1);
    times['c' - 'a'] = LocalTime(2005, 1, 1, 9, 30);
    valdex::ApplyRunRecords(text, times, "acp");
    // LAST_DUMP_TIME is cut to the hour, not rounded: 17:59 becomes 17. The line of a is replaced
    // where it stands. Missing lines are added above #END, first the hour keys of the stamped
    // units and after them the exact LAST_DUMP_AT keys.
    EXPECT_EQ(text, "STORE=Shop 12\r\nUNITS_FOUND=acp\r\n"
                    "LAST_DUMP_TIME_A=2005:01:01:17\r\n"
                    "LAST_DUMP_TIME_B=2004:05:12:17\r\n"
                    "LAST_DUMP_TIME_C=2005:01:01:09\r\n"
                    "LAST_DUMP_TIME_P=2005:01:02:00\r\n"
                    "LAST_DUMP_AT_A=2005-01-01T17:59:00+01:00\r\n"
                    "LAST_DUMP_AT_C=2005-01-01T09:30:00+01:00\r\n"
                    "LAST_DUMP_AT_P=2005-01-02T00:01:00+01:00\r\n"
                    "#END\r\n");
}

} // namespace
