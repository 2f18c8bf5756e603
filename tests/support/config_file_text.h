#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace valdex::test {

using ConfigOverrides = std::vector<std::pair<std::string, std::string>>;

// A valdex4.ini holding every settings key in the order the program writes them, with CR LF line
// ends and "#END" last. An override replaces its key's value; a key that is not a setting (a
// LAST_DUMP_TIME_x) is added after the settings, before "#END". A later override wins.
inline std::string ConfigFileText(const ConfigOverrides& overrides = {}) {
    ConfigOverrides lines = {
        {"PORT", "COM1"},
        {"BAUD", "9600"},
        {"DATA_BITS", "8"},
        {"PARITY", "0"},
        {"STOP_BITS", "0"},
        {"HANDSHAKING", "0"},
        {"TIMEOUT", "200"},
        {"UNITS_FOUND", ""},
        {"STORE_HOUR_START", "08:00"},
        {"STORE_HOUR_END", "21:00"},
        {"LOG_NON_STORE_HOUR_ENTRANCE", "0"},
        {"LOG_ERROR", "1"},
        {"LOG_ALL", "0"},
        {"DEBUG_MODE", "0"},
        {"BOX_VER", "2"},
        {"AUTO_EXIT", "0"},
        {"AUTO_EXIT_INT", "30"},
    };
    for (const auto& [key, value] : overrides) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&key](const auto& held) { return held.first == key; });
        if (line != lines.end())
            line->second = value;
        else
            lines.emplace_back(key, value);
    }
    std::string text;
    for (const auto& [key, value] : lines)
        text.append(key).append("=").append(value).append("\r\n");
    return text + "#END\r\n";
}

} // namespace valdex::test
