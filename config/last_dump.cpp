/*
 * Works out when a unit was last dumped from two configuration values, an exact instant with its
 * UTC offset and a plain local hour. The exact text passes a shape check, then range checks, and
 * is then converted to an instant; if it fails or disagrees with the hour, the hour alone is used.
 * The shape check has to come first, because the digit reader indexes fixed positions without
 * testing them.
 */
#include "last_dump.h"

#include "config_values.h"
#include "platform/civil_time.h"

#include <cctype>
#include <cstdio>

namespace valdex {
namespace {

// Here 'd' stands for any digit and '+' for either sign; other characters must match as they are.
constexpr std::string_view kExactForm = "dddd-dd-ddTdd:dd:dd+dd:dd";

bool HasExactForm(std::string_view value) {
    if (value.size() != kExactForm.size())
        return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char expected = kExactForm[i];
        const char got = value[i];
        // The cast matters: isdigit is undefined for negative values, which a plain char can hold.
        const bool fits = expected == 'd'   ? std::isdigit(static_cast<unsigned char>(got)) != 0
                          : expected == '+' ? got == '+' || got == '-'
                                            : got == expected;
        if (!fits)
            return false;
    }
    return true;
}

// The caller must have checked the length and that these positions hold digits. From
// "2026-10-25T02:05:13+02:00", position 5 and count 2 give 10.
int Digits(std::string_view value, std::size_t at, std::size_t count) {
    int number = 0;
    for (std::size_t i = at; i < at + count; ++i)
        number = number * 10 + (value[i] - '0');
    return number;
}

// "YYYY:MM:DD:HH" of the exact value's own wall time, the form LAST_DUMP_TIME is written in.
std::string WallHour(std::string_view exact) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d", Digits(exact, 0, 4),
                  Digits(exact, 5, 2), Digits(exact, 8, 2), Digits(exact, 11, 2));
    return text;
}

} // namespace

std::string LastDumpAtKey(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return std::string("LAST_DUMP_AT_") + upper + "=";
}

std::optional<LastDump> ReadLastDumpAt(std::string_view value) {
    if (!HasExactForm(value))
        return std::nullopt;
    const int month = Digits(value, 5, 2);
    const int day = Digits(value, 8, 2);
    const int hour = Digits(value, 11, 2);
    const int minute = Digits(value, 14, 2);
    const int second = Digits(value, 17, 2);
    const int offsetHours = Digits(value, 20, 2);
    const int offsetMinutes = Digits(value, 23, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        offsetHours > 18 || offsetMinutes > 59)
        return std::nullopt;
    const int sign = value[19] == '-' ? -1 : 1;
    const int offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    // Subtracting the offset turns wall time into UTC: 02:05:13 at +02:00 has offset 7200 and
    // becomes 00:05:13.
    const CalTime instant =
        NaiveSeconds(Digits(value, 0, 4), month, day, hour, minute, second) - offset;
    // Zero is reserved for "no last dump", so it cannot be returned as a real instant.
    if (instant <= 0)
        return std::nullopt;
    return LastDump{instant, offset};
}

LastDump ReadLastDump(std::string_view timeValue, std::string_view atValue) {
    const std::optional<LastDump> exact = ReadLastDumpAt(atValue);
    // Thirteen characters is the length of "YYYY:MM:DD:HH". WallHour may only run once the exact
    // value has parsed, hence the order of the two tests.
    if (exact && timeValue.substr(0, 13) == WallHour(atValue))
        return *exact;
    const std::optional<ResolvedLocalTime> hour = ReadLastDumpHour(timeValue);
    if (!hour)
        return {};
    return {hour->instant, hour->utcOffsetSeconds};
}

} // namespace valdex
