#pragma once

#include "line_settings.h"

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace doorsim {

inline constexpr int kMaxEntries = 999; // the dump head shows the entry count in three digits

// Misbehaviours a unit can be given, to drive the collector's failure paths.
struct UnitFaults {
    bool silent = false;        // never answers anything
    bool splitEcho = false;     // the echo comes in two writes
    bool noise = false;         // stray bytes come before the echo
    bool muteAfterT = false;    // no answer to "T"
    bool muteAfterTime = false; // answers "T", then nothing ever again
    bool noClockPrompt = false; // no prompt after the clock characters
    bool noDumpPrompt = false;  // the dump ends without its tail
    bool hangUp = false;        // the line vanishes halfway through the dump
    bool muteMidDump = false;   // half the dump, then nothing ever again
    bool endlessDump = false;   // entry lines for ever, never the tail
    int badLine = 0;            // entry line (from 1) written with hour 24; 0 for none
};

struct UnitSpec {
    char letter = 'a';
    int version = 1;
    int offsetMinutes = 0;
    int hours = 24;          // hours since the previous collection
    int overlap = 0;         // further, older hours the previous collection already took
    std::vector<int> counts; // cycled over the entries; empty gives 1, 2, 3, ...
    std::set<int> powerOut;  // entry positions from 1, oldest first
    UnitFaults faults;

    int entryCount() const { return hours + overlap; }
};

struct Scenario {
    std::vector<UnitSpec> units;
    bool loopback = false;
    int bytesPerSecond = 0; // 0: no pacing
    std::optional<std::time_t> clockStart;
    LineSettings line;
};

// Parses one unit description: the letter, then words "key=value" or fault names.
bool ParseUnitSpec(const std::string& text, UnitSpec& unit, std::string& error);

// Applies one setting, as given by a scenario line or a command-line option, to the scenario.
// name is "unit", "loopback", "speed", "clock-start" or a line setting.
bool ApplyScenarioSetting(const std::string& name, const std::string& value, Scenario& scenario,
                          std::string& error);

// Parses scenario file text: one setting per line, "#" comments, blank lines ignored.
bool ParseScenarioText(const std::string& text, Scenario& scenario, std::string& error);

// Checks what single settings cannot: loopback excludes units, and a real or usb line paces
// by its baud rate rather than by speed.
bool CheckScenario(const Scenario& scenario, std::string& error);

} // namespace doorsim
