/*
 * Turns the configuration text into typed settings and last-dump times. Optional and line settings
 * are taken as they come, while required ones go through helpers that report a missing or empty
 * value. Numbers all pass through AtoI, so text without leading digits reads as 0 and is not an
 * error. Store hours and last-dump hours have their own parsers, which build local times.
 */
#include "atoi.h"
#include "config_keys.h"
#include "config_text.h"
#include "config_values.h"
#include "platform/local_time.h"
#include "platform/serial_line_settings.h"

#include <cctype>

namespace valdex {
namespace {

// A missing key gives an empty value and so 0, which the caller cannot tell from a written 0.
int ReadInt(std::string_view text, std::string_view key) {
    return AtoI(GetConfigValue(text, key));
}

// On failure value keeps what it held. A last line without a line end counts as empty here,
// because GetConfigValue needs one.
bool ReadRequiredText(std::string_view text, std::string_view key, std::string& value) {
    std::string read = GetConfigValue(text, key);
    if (read.empty())
        return false;
    value = std::move(read);
    return true;
}

bool ReadRequiredInt(std::string_view text, std::string_view key, int& value) {
    std::string read;
    if (!ReadRequiredText(text, key, read))
        return false;
    value = AtoI(read);
    return true;
}

bool ReadFlag(std::string_view text, std::string_view key, bool& flag) {
    int value = 0;
    if (!ReadRequiredInt(text, key, value))
        return false;
    // Any nonzero number switches the flag on, -1 included; a word such as "yes" reads as 0 and
    // switches it off.
    flag = value != 0;
    return true;
}

// atoi of the characters first..last of value, counted from 1 and cut short at its end.
int FieldAt(std::string_view value, std::size_t first, std::size_t last) {
    if (first > value.size())
        return 0;
    return AtoI(value.substr(first - 1, last - first + 1));
}

} // namespace

ConfigRead ReadConfigValues(std::string_view text, ConfigValues& values) {
    values.portName = GetConfigValue(text, keys::kPort);
    values.baud = ReadInt(text, keys::kBaud);
    values.dataBits = ReadInt(text, keys::kDataBits);
    values.parity = LineSettingFromNumber<Parity>(ReadInt(text, keys::kParity));
    values.stopBits = LineSettingFromNumber<StopBits>(ReadInt(text, keys::kStopBits));
    values.handshaking = LineSettingFromNumber<Handshaking>(ReadInt(text, keys::kHandshaking));
    values.timeoutMs = ReadInt(text, keys::kTimeout);
    values.unitsKnown = GetConfigValue(text, keys::kUnitsFound);
    values.centralArchive = GetConfigValue(text, keys::kArchive);
    values.store = GetConfigValue(text, keys::kStore);
    values.timeZone = GetConfigValue(text, keys::kTimeZone);
    // Each required key in file order; the first that cannot be read is named.
    const auto required = [](std::string_view key, bool read) {
        // The name drops the key's final '=', so "LOG_ALL=" is reported as LOG_ALL.
        return read ? ConfigRead{} : ConfigRead{false, std::string(key.substr(0, key.size() - 1))};
    };
    // The braced list is built in full, left to right, before the loop tests its first entry. A
    // missing key therefore does not stop the later ones from being read into values; the order of
    // the list decides only which is named.
    for (const ConfigRead& step :
         {required(keys::kStoreHourStart,
                   ReadStoreHour(text, keys::kStoreHourStart, values.storeHourStart)),
          required(keys::kStoreHourEnd,
                   ReadStoreHour(text, keys::kStoreHourEnd, values.storeHourEnd)),
          required(keys::kLogNonStoreHourEntrance,
                   ReadFlag(text, keys::kLogNonStoreHourEntrance, values.logNonStoreHourEntrance)),
          required(keys::kLogError, ReadFlag(text, keys::kLogError, values.logError)),
          required(keys::kLogAll, ReadFlag(text, keys::kLogAll, values.logAll)),
          required(keys::kDebugMode, ReadFlag(text, keys::kDebugMode, values.debugMode)),
          required(keys::kBoxVersion, ReadRequiredText(text, keys::kBoxVersion, values.boxVersion)),
          required(keys::kAutoExit, ReadFlag(text, keys::kAutoExit, values.autoExit)),
          required(keys::kAutoExitMin,
                   ReadRequiredInt(text, keys::kAutoExitMin, values.autoExitMin))}) {
        if (!step.ok)
            return step;
    }
    return {};
}

bool ReadStoreHour(std::string_view text, std::string_view key, CalTime& time) {
    const std::size_t keyAt = text.find(key);
    if (keyAt == std::string_view::npos)
        return false;
    // For "9:30" the hour is the text before the colon, 9, and the minute runs from after it to
    // the line end, 30.
    const std::size_t start = keyAt + key.size();
    // The hour runs to the first ':' after the key, wherever it is; without one the whole value
    // is the minute.
    const std::size_t colon = text.find(':', start);
    int hour = 0;
    std::size_t minuteStart = start;
    if (colon != std::string_view::npos) {
        hour = AtoI(text.substr(start, colon - start));
        minuteStart = colon + 1;
    }
    const std::size_t minuteEnd = text.find_first_of("\r\n", minuteStart);
    // With no line end minuteEnd is npos; the difference is then still large enough for substr to
    // take the rest of the text.
    const int minute = AtoI(text.substr(minuteStart, minuteEnd - minuteStart));
    // A time that cannot be made becomes 0 and the read still succeeds, since only a missing key
    // counts as failure.
    if (!MakeLocalTime(2000, 1, 1, hour, minute, 0, time))
        time = 0;
    return true;
}

std::string LastDumpKey(char letter) {
    // toupper needs a value in the range of unsigned char; a negative char passed directly would
    // be undefined behaviour.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return std::string("LAST_DUMP_TIME_") + upper + "=";
}

std::optional<ResolvedLocalTime> ReadLastDumpHour(std::string_view value) {
    // In "2024:03:05:14" characters 1-4 are the year, 6-7 the month, 9-10 the day and 12-13 the
    // hour. The separators are skipped unchecked, and a value cut short gives 0 for the fields it
    // lacks.
    return ResolveLocalTime(FieldAt(value, 1, 4), FieldAt(value, 6, 7), FieldAt(value, 9, 10),
                            FieldAt(value, 12, 13), 0, 0);
}

CalTime ReadLastDumpTime(std::string_view value) {
    const std::optional<ResolvedLocalTime> time = ReadLastDumpHour(value);
    return time ? time->instant : 0;
}

} // namespace valdex
