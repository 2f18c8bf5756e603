/*
 * Pins down the conversions between stored settings and what the settings controls hold: line
 * settings to list positions and back, the port list and its positions, typed port names, prefix
 * search in a list, and whole numbers typed as text. The cases call free functions with literal
 * input, and the presence of devices is handed in as a list or a predicate instead of being looked
 * up. A position of -1 means no selection, and the conversions back from a position must accept it
 * too.
 */
#include "ui/settings_mapping.h"

#include <gtest/gtest.h>

namespace {

using valdex::ByIdLink;
using valdex::Handshaking;
using valdex::LineListIndices;
using valdex::LineSettingFromNumber;
using valdex::LineSettings;
using valdex::Parity;
using valdex::StopBits;

TEST(LineMapping, ValuesTheListsOfferMapBothWays) {
    // Each row is read in both directions, so its two halves must name the same choice. Positions
    // count from 0 and are not the stored values: 9600 baud is at 2, after 1200 and 2400, and 7
    // data bits are also at 2, because that list starts at 5.
    const struct {
        LineSettings line;
        LineListIndices indices;
    } rows[] = {
        {{1200, 5, Parity::None, StopBits::One, Handshaking::None}, {0, 0, 0, 0, 0}},
        // hardware is the last handshaking entry
        {{115200, 8, Parity::Space, StopBits::Two, Handshaking::Hardware}, {8, 3, 4, 1, 2}},
        // software the middle one
        {{9600, 7, Parity::Even, StopBits::One, Handshaking::Software}, {2, 2, 2, 0, 1}},
        {{56000, 6, Parity::Mark, StopBits::One, Handshaking::None}, {6, 1, 3, 0, 0}},
    };
    for (const auto& row : rows) {
        const LineListIndices indices = valdex::ToListIndices(row.line);
        EXPECT_EQ(indices.baudRate, row.indices.baudRate);
        EXPECT_EQ(indices.dataBits, row.indices.dataBits);
        EXPECT_EQ(indices.parity, row.indices.parity);
        EXPECT_EQ(indices.stopBits, row.indices.stopBits);
        EXPECT_EQ(indices.handshaking, row.indices.handshaking);
        const LineSettings line = valdex::FromListIndices(row.indices);
        EXPECT_EQ(line.baud, row.line.baud);
        EXPECT_EQ(line.dataBits, row.line.dataBits);
        EXPECT_EQ(line.parity, row.line.parity);
        EXPECT_EQ(line.stopBits, row.line.stopBits);
        EXPECT_EQ(line.handshaking, row.line.handshaking);
    }
}

// One and a half stop bits, which Linux cannot set, is not offered either; nor are numbers
// valdex4.ini may hold that name no setting.
TEST(LineMapping, ValuesNotOfferedShowNoSelectionAndNoSelectionGivesMinusOne) {
    // The loop covers a named stop bits value that has no entry and a number that has no name at
    // all. The other fields miss their lists as well: 4800 falls between the offered 2400 and
    // 9600, and 9 data bits lie past the last entry, 8. No field may fall back to a nearby entry.
    for (const StopBits stopBits : {StopBits::OneAndHalf, LineSettingFromNumber<StopBits>(3)}) {
        const LineListIndices indices =
            valdex::ToListIndices({4800, 9, LineSettingFromNumber<Parity>(5), stopBits,
                                   LineSettingFromNumber<Handshaking>(3)});
        EXPECT_EQ(indices.baudRate, -1);
        EXPECT_EQ(indices.dataBits, -1);
        EXPECT_EQ(indices.parity, -1);
        EXPECT_EQ(indices.stopBits, -1) << valdex::LineSettingNumber(stopBits);
        EXPECT_EQ(indices.handshaking, -1);
    }

    // Positions past the end count as no selection, just like -1: 4 is one past the four data bits
    // entries, 2 one past the two stop bits, and 3 one past the three handshaking entries.
    const LineSettings line = valdex::FromListIndices({-1, 4, -1, 2, 3});
    EXPECT_EQ(line.baud, -1);
    EXPECT_EQ(line.dataBits, -1);
    // The enumerations have no enumerator for "none", so the expected value is built from the
    // number -1.
    EXPECT_EQ(line.parity, LineSettingFromNumber<Parity>(-1));
    EXPECT_EQ(line.stopBits, LineSettingFromNumber<StopBits>(-1));
    EXPECT_EQ(line.handshaking, LineSettingFromNumber<Handshaking>(-1));
}

// Devices present, by-id links and the configured port, and the list they make.
struct PortChoicesRow {
    const char* name;
    std::vector<std::string> devices;
    std::vector<ByIdLink> links;
    // Empty when no port is configured; it then adds no entry to the list.
    std::string configured;
    std::vector<std::string> choices;
};

// Two links lead to one device, so their order matters: the first names the device unless the
// configured port is the second.
const std::vector<ByIdLink> kAdapterLinks = {
    {"/dev/serial/by-id/usb-Acme_Adapter_A1-if00-port0", "/dev/ttyUSB0"},
    {"/dev/serial/by-id/usb-Acme_Adapter_A1-if01-port0", "/dev/ttyUSB0"},
};

class PortChoicesTest : public testing::TestWithParam<PortChoicesRow> {};

TEST_P(PortChoicesTest, OnlyDevicesPresentAndTheConfiguredPortAreListed) {
    const PortChoicesRow& row = GetParam();
    // Comparing whole vectors also checks order and duplicates. A configured port that names a
    // present device takes that device's place, as COM1 does ahead of /dev/ttyS3; one that matches
    // no device is appended at the end.
    EXPECT_EQ(valdex::PortChoices(row.devices, row.links, row.configured), row.choices);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PortChoicesTest,
    testing::Values(
        PortChoicesRow{"NoDeviceNoPort", {}, {}, "", {}},
        // A device under its first stable name; a configured port nowhere present still shows.
        PortChoicesRow{
            "StableNamesThenTheConfiguredPort",
            {"/dev/ttyACM0", "/dev/ttyUSB0"},
            kAdapterLinks,
            "COM2",
            {"/dev/ttyACM0", "/dev/serial/by-id/usb-Acme_Adapter_A1-if00-port0", "COM2"}},
        // COM1 names /dev/ttyS0, which is present: it stands once, as valdex4.ini names it.
        PortChoicesRow{"ComPortOfAPresentDevice",
                       {"/dev/ttyS0", "/dev/ttyS3"},
                       {},
                       "COM1",
                       {"COM1", "/dev/ttyS3"}},
        PortChoicesRow{"NoComPortsUnlessConfigured",
                       {"/dev/ttyS0", "/dev/ttyS3"},
                       {},
                       "/dev/ttyUSB0",
                       {"/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB0"}},
        PortChoicesRow{"ConfiguredByIdLinkStandsForItsDevice",
                       {"/dev/ttyUSB0"},
                       kAdapterLinks,
                       "/dev/serial/by-id/usb-Acme_Adapter_A1-if01-port0",
                       {"/dev/serial/by-id/usb-Acme_Adapter_A1-if01-port0"}},
        PortChoicesRow{
            "ConfiguredDevicePath", {"/dev/ttyUSB0"}, {}, "/dev/ttyUSB0", {"/dev/ttyUSB0"}},
        // Names are exact: com1 is not COM1, and stays as the file holds it.
        PortChoicesRow{"LowerCaseComName", {"/dev/ttyS0"}, {}, "com1", {"/dev/ttyS0", "com1"}},
        PortChoicesRow{"PseudoTerminal", {}, {}, "/dev/pts/3", {"/dev/pts/3"}}),
    [](const testing::TestParamInfo<PortChoicesRow>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique, so a new row's name must have no blanks.
        return std::string(info.param.name);
    });

TEST(PortChoices, NamesMapToPositionsExactly) {
    const std::vector<std::string> choices = {"/dev/ttyS4", "COM3", "/dev/ttyUSB0"};
    EXPECT_EQ(valdex::PortIndex(choices, "COM3"), 1);
    EXPECT_EQ(valdex::PortIndex(choices, "/dev/ttyUSB0"), 2);
    EXPECT_EQ(valdex::PortIndex(choices, "com3"), -1);
    // A trailing blank is not trimmed before the comparison.
    EXPECT_EQ(valdex::PortIndex(choices, "COM3 "), -1);

    EXPECT_EQ(valdex::PortNameAt(choices, 1), "COM3");
    EXPECT_EQ(valdex::PortNameAt(choices, 2), "/dev/ttyUSB0");
    // No selection names no port; it never becomes another one.
    EXPECT_EQ(valdex::PortNameAt(choices, -1), "");
    // 3 is one past the last of the three choices.
    EXPECT_EQ(valdex::PortNameAt(choices, 3), "");
}

// Devices present under /dev in these cases.
bool InTestDev(const std::string& path) {
    // /dev/COM1 is present on purpose: a lookup under /dev that ran before the check for COM names
    // would turn "COM1" into it. /dev/ttyS3 is absent, so the COM4 row shows that a COM name is
    // kept even without its device.
    return path == "/dev/ttyUSB0" || path == "/dev/ttyS0" || path == "/dev/COM1" ||
           path == "/dev/serial/by-id/usb-Acme-if00";
}

TEST(TypedPortName, AnyOtherNameIsTheDeviceUnderDevOrStaysAsTyped) {
    const struct {
        const char* typed;
        const char* port;
    } rows[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},      // present under /dev
        {"ttyUSB1", "ttyUSB1"},           // absent: kept, never COM0
        {"COM5", "COM5"},                 // no such COM port here
        {"com2", "com2"},                 // COM names are exact
        {"COM1", "COM1"},                 // still /dev/ttyS0, not /dev/COM1
        {"COM4", "COM4"},                 // likewise /dev/ttyS3
        {"/dev/ttyACM0", "/dev/ttyACM0"}, // a path stands as typed
        {"serial/by-id/usb-Acme-if00", "/dev/serial/by-id/usb-Acme-if00"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(valdex::TypedPortName(row.typed, InTestDev), row.port) << '"' << row.typed << '"';
}

// "ALP" fits both "Alpha" and "alps", and the earlier one wins. "12" finds nothing although "1" is
// an entry: the entry must begin with the text, not the text with the entry.
TEST(ComboText, FirstEntryThatBeginsWithTheTextIgnoringCase) {
    const std::vector<std::string> entries = {"1", "2", "Alpha", "alps"};
    EXPECT_EQ(valdex::FirstEntryWithPrefix(entries, "2"), 1);
    EXPECT_EQ(valdex::FirstEntryWithPrefix(entries, "ALP"), 2);
    EXPECT_EQ(valdex::FirstEntryWithPrefix(entries, "alps"), 3);
    EXPECT_EQ(valdex::FirstEntryWithPrefix(entries, "3"), -1);
    EXPECT_EQ(valdex::FirstEntryWithPrefix(entries, "12"), -1);
}

TEST(WholeNumber, AcceptsBlanksAroundASignedNumberOnly) {
    const struct {
        const char* text;
        bool ok;
        long long value;
    } rows[] = {
        {"200", true, 200}, {" \t42 ", true, 42}, {"-7", true, -7},   {"+5", true, 5},
        {"007", true, 7},   {"", false, 0},       {"  ", false, 0},   {"-", false, 0},
        {"12a", false, 0},  {"1 2", false, 0},    {"0x10", false, 0}, {"1.5", false, 0},
        {"- 3", false, 0},
    };
    for (const auto& row : rows) {
        // No row expects -999, so a parse that reports success without storing a value fails the
        // comparison below.
        long long value = -999;
        EXPECT_EQ(valdex::ParseWholeNumber(row.text, value), row.ok) << '"' << row.text << '"';
        // For refused text only the result is checked; the value left behind is not part of the
        // contract tested here.
        if (row.ok) {
            EXPECT_EQ(value, row.value) << '"' << row.text << '"';
        }
    }
}

// A number far past any range must not wrap around into one.
TEST(WholeNumber, HugeNumbersStayOutOfRange) {
    // The text has more digits than a long long can hold, yet parsing succeeds. Only the side on
    // which the value lands is checked, so that a range check can still refuse it as too large or
    // too small.
    long long value = 0;
    ASSERT_TRUE(valdex::ParseWholeNumber("99999999999999999999999999", value));
    EXPECT_GT(value, 5000);
    ASSERT_TRUE(valdex::ParseWholeNumber("-99999999999999999999999999", value));
    EXPECT_LT(value, 0);
}

} // namespace
