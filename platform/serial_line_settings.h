#pragma once

#include <type_traits>

namespace valdex {

// The line settings a serial port is set up with, beside its speed and data bits. Each value's
// number is the one valdex4.ini stores.
enum class Parity : int { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : int { One = 0, OneAndHalf = 1, Two = 2 };
enum class Handshaking : int { None = 0, Hardware = 1, Software = 2 };

template <typename Setting>
inline constexpr bool kIsLineSetting =
    std::is_same_v<Setting, Parity> || std::is_same_v<Setting, StopBits> ||
    std::is_same_v<Setting, Handshaking>;

// The one mapping between these settings and the numbers of valdex4.ini. A number that names no
// value is kept as that number in the enum, so the port refuses it by its number, and a rewrite
// of valdex4.ini writes it back as it was read.
template <typename Setting>
constexpr Setting LineSettingFromNumber(int number) {
    static_assert(kIsLineSetting<Setting>);
    return static_cast<Setting>(number);
}

template <typename Setting>
constexpr int LineSettingNumber(Setting setting) {
    static_assert(kIsLineSetting<Setting>);
    return static_cast<int>(setting);
}

} // namespace valdex
