/*
 * Turns the text of settings into a Scenario and refuses values that do not fit together.
 * ParseScenarioText cuts the text into lines and hands each name and value to
 * ApplyScenarioSetting, which passes unit descriptions on to ParseUnitSpec. There each word is
 * applied by itself, and rules that span several words are checked after the last one.
 * CheckScenario holds the rules that span settings and has to be called separately once all
 * settings are in. Failures return false, and the callers put the unit letter and the line number
 * in front of the message on its way up.
 */
#include "scenario.h"

#include "number_text.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace doorsim {
namespace {

// Empty parts in the middle are kept, but a separator at the very end adds none: "1,,2" gives
// three parts, "1,2," gives two, and an empty text gives none.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

bool ParseCounts(const std::string& text, std::vector<int>& counts) {
    counts.clear();
    for (const std::string& part : SplitOn(text, ',')) {
        int count = 0;
        if (!ParseInt(part, 0, 999, count))
            return false;
        counts.push_back(count);
    }
    return !counts.empty();
}

// A list of positions and ranges, e.g. "3-5,9".
bool ParsePositions(const std::string& text, std::set<int>& positions) {
    positions.clear();
    for (const std::string& part : SplitOn(text, ',')) {
        const std::size_t dash = part.find('-');
        int first = 0;
        int last = 0;
        // Without a dash, find returns npos and substr takes the whole part, so "9" becomes the
        // range 9 to 9. With one, first is the lower bound for last: "3-5" inserts 3, 4 and 5,
        // while "5-3" is refused. Overlapping ranges do no harm, as the set keeps each position
        // once.
        if (!ParseInt(part.substr(0, dash), 1, kMaxEntries, first))
            return false;
        last = first;
        if (dash != std::string::npos && !ParseInt(part.substr(dash + 1), first, kMaxEntries, last))
            return false;
        for (int position = first; position <= last; ++position)
            positions.insert(position);
    }
    return !positions.empty();
}

// Ties a word of the unit description to the UnitFaults member it sets, so a new plain fault needs
// only a table row here besides its flag. bad-line carries a number and is handled in
// ApplyUnitWord instead.
struct FaultWord {
    const char* name;
    bool UnitFaults::*flag;
};

// Faults of the call combine. The clock faults each decide the whole clock exchange and the dump
// faults the whole dump, so a unit takes one of each of those groups at most.
constexpr FaultWord kCallFaults[] = {
    {"silent", &UnitFaults::silent},
    {"split-echo", &UnitFaults::splitEcho},
    {"noise", &UnitFaults::noise},
};
constexpr FaultWord kClockFaults[] = {
    {"mute-after-t", &UnitFaults::muteAfterT},
    {"mute-after-time", &UnitFaults::muteAfterTime},
    {"no-clock-prompt", &UnitFaults::noClockPrompt},
};
constexpr FaultWord kDumpFaults[] = {
    {"no-dump-prompt", &UnitFaults::noDumpPrompt},
    {"hang-up", &UnitFaults::hangUp},
    {"mute-mid-dump", &UnitFaults::muteMidDump},
    {"endless-dump", &UnitFaults::endlessDump},
};

template <std::size_t Size>
bool ApplyFaultOf(const FaultWord (&group)[Size], const std::string& word, UnitFaults& faults) {
    for (const FaultWord& fault : group) {
        if (word == fault.name) {
            faults.*fault.flag = true;
            return true;
        }
    }
    return false;
}

bool ApplyFault(const std::string& word, UnitFaults& faults) {
    return ApplyFaultOf(kCallFaults, word, faults) || ApplyFaultOf(kClockFaults, word, faults) ||
           ApplyFaultOf(kDumpFaults, word, faults);
}

// Remembers the first flag found set and fails at the second. The flags are read after parsing, so
// the message names the two in table order, whatever order the description had, and the same word
// given twice passes.
template <std::size_t Size>
bool CheckOneFaultOf(const FaultWord (&group)[Size], const UnitFaults& faults, std::string& error) {
    const char* given = nullptr;
    for (const FaultWord& fault : group) {
        if (!(faults.*fault.flag))
            continue;
        if (given) {
            error = std::string(given) + " and " + fault.name + " exclude each other";
            return false;
        }
        given = fault.name;
    }
    return true;
}

bool CheckFaults(const UnitFaults& faults, std::string& error) {
    return CheckOneFaultOf(kClockFaults, faults, error) &&
           CheckOneFaultOf(kDumpFaults, faults, error);
}

// Splits at the first equals sign; a word without one must be a fault name. A key given again
// replaces its earlier value, lists included, because the list parsers clear their target first,
// whereas fault flags add up.
bool ApplyUnitWord(const std::string& word, UnitSpec& unit) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos)
        return ApplyFault(word, unit.faults);
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "version")
        return ParseInt(value, 1, 2, unit.version);
    if (key == "offset")
        return ParseInt(value, -9999999, 9999999, unit.offsetMinutes);
    if (key == "hours")
        return ParseInt(value, 0, kMaxEntries, unit.hours);
    if (key == "overlap")
        return ParseInt(value, 0, kMaxEntries, unit.overlap);
    if (key == "counts")
        return ParseCounts(value, unit.counts);
    if (key == "power-out")
        return ParsePositions(value, unit.powerOut);
    if (key == "bad-line")
        return ParseInt(value, 1, kMaxEntries, unit.faults.badLine);
    return false;
}

// Runs after all words, since the words come in any order and a position can be judged only once
// hours and overlap are both known. Each of them may be 999 alone, so the sum is checked too:
// hours=990 with overlap=20 gives 1010 and is refused. rbegin is the highest position, as the set
// is sorted, and a badLine of 0 passes even with no entries.
bool CheckEntryPositions(const UnitSpec& unit, std::string& error) {
    const int entries = unit.entryCount();
    if (entries > kMaxEntries) {
        error = "hours and overlap together exceed " + std::to_string(kMaxEntries);
        return false;
    }
    if (!unit.powerOut.empty() && *unit.powerOut.rbegin() > entries) {
        error = "power-out position beyond the " + std::to_string(entries) + " entries";
        return false;
    }
    if (unit.faults.badLine > entries) {
        error = "bad-line beyond the " + std::to_string(entries) + " entries";
        return false;
    }
    return true;
}

// "@SECONDS" since 1970 UTC names an instant even where the local time is ambiguous.
bool ParseClockStartSeconds(const std::string& text, std::time_t& start) {
    const char* end = text.data() + text.size();
    long long seconds = 0;
    // Parsing starts behind the "@", which the caller has already checked. stop must reach the
    // end, so "@12x" is refused, and a bare "@" fails because there are no digits.
    const auto [stop, status] = std::from_chars(text.data() + 1, end, seconds);
    if (status != std::errc() || stop != end || seconds < 0)
        return false;
    start = static_cast<std::time_t>(seconds);
    return true;
}

bool ParseClockStart(const std::string& text, std::time_t& start) {
    if (!text.empty() && text.front() == '@')
        return ParseClockStartSeconds(text, start);
    std::tm fields{};
    int consumed = 0;
    const int matched =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &consumed);
    // %n is not counted among the matches; it stores how many characters were read. Comparing that
    // with the size refuses trailing text such as a time zone.
    if (matched != 6 || static_cast<std::size_t>(consumed) != text.size())
        return false;
    if (fields.tm_year < 1970 || fields.tm_mon < 1 || fields.tm_mon > 12 || fields.tm_mday < 1 ||
        fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 59)
        return false;
    // mktime counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. The range
    // checks above work on the numbers as typed and must stay before this.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // A negative value lets mktime work out from the time zone whether daylight saving applies; 0
    // would read summer times as standard time.
    fields.tm_isdst = -1;
    start = std::mktime(&fields);
    return start != static_cast<std::time_t>(-1);
}

} // namespace

bool ParseUnitSpec(const std::string& text, UnitSpec& unit, std::string& error) {
    std::istringstream words(text);
    std::string word;
    if (!(words >> word) || word.size() != 1 || word[0] < 'a' || word[0] > 'p') {
        error = "a unit begins with its letter, a to p: \"" + text + "\"";
        return false;
    }
    // Starts from the defaults, so nothing from an earlier use of unit remains. After a failure
    // further down unit is left partly filled.
    unit = UnitSpec{};
    unit.letter = word[0];
    while (words >> word) {
        if (!ApplyUnitWord(word, unit)) {
            error = "unit " + std::string(1, unit.letter) + ": bad setting \"" + word + "\"";
            return false;
        }
    }
    if (!CheckEntryPositions(unit, error) || !CheckFaults(unit.faults, error)) {
        error = "unit " + std::string(1, unit.letter) + ": " + error;
        return false;
    }
    return true;
}

// Settings take effect at once. A unit is built in a local first and joins the scenario only when
// it is complete and its letter is new, while a repeated speed or clock-start replaces the earlier
// one.
bool ApplyScenarioSetting(const std::string& name, const std::string& value, Scenario& scenario,
                          std::string& error) {
    if (name == "unit") {
        UnitSpec unit;
        if (!ParseUnitSpec(value, unit, error))
            return false;
        for (const UnitSpec& other : scenario.units) {
            if (other.letter == unit.letter) {
                error = "unit " + std::string(1, unit.letter) + " is given twice";
                return false;
            }
        }
        scenario.units.push_back(unit);
        return true;
    }
    if (name == "loopback" && value.empty()) {
        scenario.loopback = true;
        return true;
    }
    if (name == "speed") {
        // The lower bound is 1 because 0 in bytesPerSecond means no pacing.
        if (ParseInt(value, 1, 1000000, scenario.bytesPerSecond))
            return true;
        error = "speed must be a number of bytes per second: \"" + value + "\"";
        return false;
    }
    if (IsLineSetting(name))
        return ApplyLineSetting(name, value, scenario.line, error);
    if (name == "clock-start") {
        std::time_t start = 0;
        if (ParseClockStart(value, start)) {
            scenario.clockStart = start;
            return true;
        }
        error = "clock-start must read YYYY-MM-DD hh:mm:ss or @SECONDS: \"" + value + "\"";
        return false;
    }
    error = "unknown setting \"" + name + (value.empty() ? "" : " " + value) + "\"";
    return false;
}

bool ParseScenarioText(const std::string& text, Scenario& scenario, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Text with CRLF line ends leaves the carriage return on the line, where it would become
        // part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // For "speed 120" followed by blanks, nameEnd is 5, valueStart 6 and valueEnd 8, so the
        // value is the three characters "120". For a name alone, nameEnd and valueStart are npos
        // and the value is empty. A "#" marks a comment only as the first character after the
        // blanks; further on it belongs to the value.
        const std::size_t nameEnd = line.find_first_of(" \t", start);
        const std::string name = line.substr(start, nameEnd - start);
        const std::size_t valueStart = line.find_first_not_of(" \t", nameEnd);
        const std::size_t valueEnd = line.find_last_not_of(" \t");
        const std::string value = valueStart == std::string::npos
                                      ? ""
                                      : line.substr(valueStart, valueEnd + 1 - valueStart);
        if (!ApplyScenarioSetting(name, value, scenario, error)) {
            error.insert(0, "line " + std::to_string(number) + ": ");
            return false;
        }
    }
    return true;
}

// Kept apart from ApplyScenarioSetting because speed may come before or after the line mode, and
// loopback before or after a unit.
bool CheckScenario(const Scenario& scenario, std::string& error) {
    if (scenario.loopback && !scenario.units.empty()) {
        error = "loopback plays a plug, not units: give one or the other";
        return false;
    }
    const bool pacedByBaud =
        scenario.line.mode == LineMode::Real || scenario.line.mode == LineMode::Usb;
    if (pacedByBaud && scenario.bytesPerSecond > 0) {
        error = "speed paces a plain or babble line; a real or usb line goes at its baud rate";
        return false;
    }
    return true;
}

} // namespace doorsim
