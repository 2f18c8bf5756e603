#include "platform/serial_line_settings.h"

#include <gtest/gtest.h>

namespace {

using valdex::Handshaking;
using valdex::LineSettingFromNumber;
using valdex::LineSettingNumber;
using valdex::Parity;
using valdex::StopBits;

// Each setting with the number valdex4.ini stores for it.
template <typename Setting>
struct Numbered {
    Setting setting;
    int number;
};

template <typename Setting>
void ExpectBothWays(std::initializer_list<Numbered<Setting>> rows) {
    for (const Numbered<Setting>& row : rows) {
        EXPECT_EQ(LineSettingNumber(row.setting), row.number);
        EXPECT_EQ(LineSettingFromNumber<Setting>(row.number), row.setting) << row.number;
    }
}

// Known values in both directions.
TEST(LineSettingNumbers, EveryKnownValueMapsBothWays) {
    ExpectBothWays<Parity>({{Parity::None, 0},
                            {Parity::Odd, 1},
                            {Parity::Even, 2},
                            {Parity::Mark, 3},
                            {Parity::Space, 4}});
    ExpectBothWays<StopBits>({{StopBits::One, 0}, {StopBits::OneAndHalf, 1}, {StopBits::Two, 2}});
    ExpectBothWays<Handshaking>(
        {{Handshaking::None, 0}, {Handshaking::Hardware, 1}, {Handshaking::Software, 2}});
}

// A number that names no value keeps that number, and is none of the known values: the port can
// refuse it by its number and valdex4.ini gets it back unchanged.
template <typename Setting>
void ExpectKeptAndUnknown(int number, std::initializer_list<Setting> known) {
    const Setting setting = LineSettingFromNumber<Setting>(number);
    EXPECT_EQ(LineSettingNumber(setting), number);
    for (const Setting value : known)
        EXPECT_NE(setting, value) << number;
}

TEST(LineSettingNumbers, UnknownNumberIsKept) {
    for (const int number : {-1, 5, 7, 1000}) {
        ExpectKeptAndUnknown<Parity>(
            number, {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space});
    }
    for (const int number : {-1, 3, 9}) {
        ExpectKeptAndUnknown<StopBits>(number,
                                       {StopBits::One, StopBits::OneAndHalf, StopBits::Two});
        ExpectKeptAndUnknown<Handshaking>(
            number, {Handshaking::None, Handshaking::Hardware, Handshaking::Software});
    }
}

} // namespace
