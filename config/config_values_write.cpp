/*
 * Renders settings and the records of a run as text and puts them into a configuration text that
 * the caller owns. Three small helpers turn numbers, flags and times of day into strings, and all
 * writes go through SetConfigValue. Loading the text beforehand and saving it afterwards are the
 * caller's work.
 */
#include "config_keys.h"
#include "config_text.h"
#include "config_values.h"
#include "last_dump.h"
#include "platform/local_time.h"
#include "platform/serial_line_settings.h"

namespace valdex {
namespace {

void SetInt(std::string& text, std::string_view key, int value) {
    SetConfigValue(text, std::to_string(value), key);
}

void SetFlag(std::string& text, std::string_view key, bool flag) {
    SetConfigValue(text, flag ? "1" : "0", key);
}

void SetHourMinute(std::string& text, std::string_view key, CalTime time) {
    SetConfigValue(text, FormatLocalTime(time, "%H:%M"), key);
}

} // namespace

// Leaves the units-found and last-dump keys alone; ApplyRunRecords sets those.
void WriteSettingsKeys(std::string& text, const ConfigValues& values) {
    SetConfigValue(text, values.portName, keys::kPort);
    SetInt(text, keys::kBaud, values.baud);
    SetInt(text, keys::kDataBits, values.dataBits);
    SetInt(text, keys::kParity, LineSettingNumber(values.parity));
    SetInt(text, keys::kStopBits, LineSettingNumber(values.stopBits));
    SetInt(text, keys::kHandshaking, LineSettingNumber(values.handshaking));
    SetInt(text, keys::kTimeout, values.timeoutMs);
    SetHourMinute(text, keys::kStoreHourStart, values.storeHourStart);
    SetHourMinute(text, keys::kStoreHourEnd, values.storeHourEnd);
    SetFlag(text, keys::kLogNonStoreHourEntrance, values.logNonStoreHourEntrance);
    SetFlag(text, keys::kLogError, values.logError);
    SetFlag(text, keys::kLogAll, values.logAll);
    SetFlag(text, keys::kDebugMode, values.debugMode);
    SetConfigValue(text, values.boxVersion, keys::kBoxVersion);
    SetFlag(text, keys::kAutoExit, values.autoExit);
    SetInt(text, keys::kAutoExitMin, values.autoExitMin);
}

void ApplyRunRecords(std::string& text, const std::array<CalTime, kUnitSlots>& dumpTimes,
                     std::string_view unitsFound) {
    for (std::size_t unit = 0; unit < dumpTimes.size(); ++unit) {
        // A zero time means the unit has no new dump to record, so its old keys stay as they are.
        if (dumpTimes[unit] == 0)
            continue;
        const char letter = static_cast<char>(kFirstUnit + unit);
        // Must keep the form WallHour builds in last_dump.cpp: ReadLastDump compares the two texts
        // and ignores the exact instant when they differ.
        SetConfigValue(text, FormatLocalTime(dumpTimes[unit], "%Y:%m:%d:%H"), LastDumpKey(letter));
    }
    SetConfigValue(text, unitsFound, keys::kUnitsFound);
    // Skips the same slots as the first pass, so a unit's hour and its exact instant move on
    // together. Slot 2, for example, is letter 'c' in both.
    for (std::size_t unit = 0; unit < dumpTimes.size(); ++unit) {
        if (dumpTimes[unit] == 0)
            continue;
        const char letter = static_cast<char>(kFirstUnit + unit);
        SetConfigValue(text, FormatInstant(dumpTimes[unit]), LastDumpAtKey(letter));
    }
}

} // namespace valdex
