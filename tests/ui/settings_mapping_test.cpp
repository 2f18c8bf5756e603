#include "ui/settings_mapping.h"

#include <gtest/gtest.h>

namespace {

using valdex::ByIdLink;
using valdex::LineListIndices;
using valdex::LineSettings;

TEST(LineMapping, ValuesTheListsOfferMapBothWays) {
    const struct {
        LineSettings line;
        LineListIndices indices;
    } rows[] = {
        {{1200, 5, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {{115200, 8, 4, 2, 1}, {8, 3, 4, 2, 2}}, // hardware is the last handshaking entry
        {{9600, 7, 2, 1, 2}, {2, 2, 2, 1, 1}},   // software the middle one
        {{56000, 6, 3, 0, 0}, {6, 1, 3, 0, 0}},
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

TEST(LineMapping, ValuesNotOfferedShowNoSelectionAndNoSelectionGivesMinusOne) {
    const LineListIndices indices = valdex::ToListIndices({4800, 9, 5, 3, 3});
    EXPECT_EQ(indices.baudRate, -1);
    EXPECT_EQ(indices.dataBits, -1);
    EXPECT_EQ(indices.parity, -1);
    EXPECT_EQ(indices.stopBits, -1);
    EXPECT_EQ(indices.handshaking, -1);

    const LineSettings line = valdex::FromListIndices({-1, 4, -1, 3, 3});
    EXPECT_EQ(line.baud, -1);
    EXPECT_EQ(line.dataBits, -1);
    EXPECT_EQ(line.parity, -1);
    EXPECT_EQ(line.stopBits, -1);
    EXPECT_EQ(line.handshaking, -1);
}

const std::vector<std::string> kComPorts = {"COM1", "COM2", "COM3", "COM4"};

std::vector<std::string> WithComPorts(std::vector<std::string> extra) {
    std::vector<std::string> choices = kComPorts;
    choices.insert(choices.end(), extra.begin(), extra.end());
    return choices;
}

TEST(PortChoices, DevicesFollowTheComPortsUnderTheirStableNames) {
    const std::vector<ByIdLink> links = {
        {"/dev/serial/by-id/usb-Acme_Adapter_A1-if00-port0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-Acme_Adapter_A1-if01-port0", "/dev/ttyUSB0"},
    };
    EXPECT_EQ(valdex::PortChoices({"/dev/ttyACM0", "/dev/ttyUSB0"}, links, "COM2"),
              WithComPorts({"/dev/ttyACM0", "/dev/serial/by-id/usb-Acme_Adapter_A1-if00-port0"}));
}

TEST(PortChoices, DevicesTheComPortsNameAreNotListedTwice) {
    EXPECT_EQ(valdex::PortChoices({"/dev/ttyS0", "/dev/ttyS3", "/dev/ttyS4"}, {}, "COM1"),
              WithComPorts({"/dev/ttyS4"}));
}

// The list shows whatever valdex4.ini names, so that accepting the sheet keeps it.
TEST(PortChoices, ConfiguredPortIsOfferedOnce) {
    EXPECT_EQ(valdex::PortChoices({}, {}, "/dev/pts/3"), WithComPorts({"/dev/pts/3"}));
    EXPECT_EQ(valdex::PortChoices({"/dev/ttyUSB0"}, {}, "/dev/ttyUSB0"),
              WithComPorts({"/dev/ttyUSB0"}));
    EXPECT_EQ(valdex::PortChoices({}, {}, "com1"), WithComPorts({"com1"}));
    EXPECT_EQ(valdex::PortChoices({}, {}, "COM3"), kComPorts);
    EXPECT_EQ(valdex::PortChoices({}, {}, ""), kComPorts);
}

TEST(PortChoices, NamesMapToPositionsExactly) {
    const std::vector<std::string> choices = WithComPorts({"/dev/ttyUSB0"});
    EXPECT_EQ(valdex::PortIndex(choices, "COM3"), 2);
    EXPECT_EQ(valdex::PortIndex(choices, "/dev/ttyUSB0"), 4);
    EXPECT_EQ(valdex::PortIndex(choices, "com3"), -1);
    EXPECT_EQ(valdex::PortIndex(choices, "COM3 "), -1);

    EXPECT_EQ(valdex::PortNameAt(choices, 0), "COM1");
    EXPECT_EQ(valdex::PortNameAt(choices, 4), "/dev/ttyUSB0");
    // No selection names no port; it never becomes another one.
    EXPECT_EQ(valdex::PortNameAt(choices, -1), "");
    EXPECT_EQ(valdex::PortNameAt(choices, 5), "");
}

// Devices present under /dev in these cases.
bool InTestDev(const std::string& path) {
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
        long long value = -999;
        EXPECT_EQ(valdex::ParseWholeNumber(row.text, value), row.ok) << '"' << row.text << '"';
        if (row.ok) {
            EXPECT_EQ(value, row.value) << '"' << row.text << '"';
        }
    }
}

// A number far past any range must not wrap around into one.
TEST(WholeNumber, HugeNumbersStayOutOfRange) {
    long long value = 0;
    ASSERT_TRUE(valdex::ParseWholeNumber("99999999999999999999999999", value));
    EXPECT_GT(value, 5000);
    ASSERT_TRUE(valdex::ParseWholeNumber("-99999999999999999999999999", value));
    EXPECT_LT(value, 0);
}

} // namespace
