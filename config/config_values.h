#pragma once

#include "platform/clock.h"
#include "platform/local_time.h"
#include "platform/serial_line_settings.h"
#include "unit_letters.h"

#include <array>
#include <string>
#include <string_view>

namespace valdex {

// The settings held in the configuration file, as the reader takes them.
struct ConfigValues {
    std::string portName;
    int baud = 0;
    int dataBits = 0;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    Handshaking handshaking = Handshaking::None;
    int timeoutMs = 0;
    std::string unitsKnown;
    CalTime storeHourStart = 0;
    CalTime storeHourEnd = 0;
    bool logNonStoreHourEntrance = false;
    bool logError = false;
    bool logAll = false;
    bool debugMode = false;
    std::string boxVersion;
    bool autoExit = false;
    int autoExitMin = 0;
    // Optional, empty when absent: the central archive's URI and the store's name.
    std::string centralArchive;
    std::string store;
    // Optional, empty when absent: the store's IANA time-zone name.
    std::string timeZone;
};

// Whether the settings could be read, and if not, the first required key (without its '=')
// that is missing or empty.
struct ConfigRead {
    bool ok = true;
    std::string missingKey;
};

// Reads every settings key. Fails when a required key is missing or empty, naming the first in
// the file's order.
ConfigRead ReadConfigValues(std::string_view text, ConfigValues& values);

// A store hour "H:M" after key, held on 2000-01-01 local time, with out-of-range fields rolled
// over. Fails only when the key is missing.
bool ReadStoreHour(std::string_view text, std::string_view key, CalTime& time);

// "LAST_DUMP_TIME_A=" for letter 'a'.
std::string LastDumpKey(char letter);

// A last-dump value "YYYY:MM:DD:HH" read by fixed character positions; zero when the fields do
// not form a local time from 1970 on. An hour that a daylight-saving change repeats is its first
// occurrence; one the change skips is read with the offset in force before it.
CalTime ReadLastDumpTime(std::string_view value);
// The same, with the UTC offset the hour was read at.
std::optional<ResolvedLocalTime> ReadLastDumpHour(std::string_view value);

// Writes the sixteen settings keys into the text, in their fixed order.
void WriteSettingsKeys(std::string& text, const ConfigValues& values);

// Writes each unit's last-dump time, to the hour, then UNITS_FOUND, then each unit's exact
// last-dump instant (LAST_DUMP_AT_). Units whose entry is zero keep the times they had.
void ApplyRunRecords(std::string& text, const std::array<CalTime, kUnitSlots>& dumpTimes,
                     std::string_view unitsFound);

} // namespace valdex
