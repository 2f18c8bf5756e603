/*
 * Turns a setting's name and text value into a field of LineSettings. ApplyLineSetting sends the
 * mode and the seed to parsers of their own and looks every other name up in kNumbers, whose rows
 * hold the field and its range. On failure it fills in error and leaves the settings untouched.
 */
#include "line_settings.h"

#include "number_text.h"

#include <charconv>

namespace doorsim {
namespace {

struct ModeName {
    const char* name;
    LineMode mode;
};

constexpr ModeName kModes[] = {
    {"plain", LineMode::Plain},
    {"real", LineMode::Real},
    {"usb", LineMode::Usb},
    {"babble", LineMode::Babble},
};

struct NumberSetting {
    const char* name;
    int LineSettings::*field;
    int low;
    int high;
    const char* unit;
};

// The low ends matter to PacedLine: it divides by baud and latency, and draws chunk sizes from 1
// to chunk-max, so none of these may be 0.
constexpr NumberSetting kNumbers[] = {
    {"baud", &LineSettings::baud, 50, 4000000, "bits per second"},
    {"chunk-max", &LineSettings::chunkMax, 1, 4096, "bytes"},
    {"latency", &LineSettings::latencyMs, 1, 1000, "milliseconds"},
    {"babble-rate", &LineSettings::babbleRate, 1, 100000, "bytes per second"},
};

const NumberSetting* FindNumber(const std::string& name) {
    for (const NumberSetting& setting : kNumbers) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

bool ApplyMode(const std::string& value, LineSettings& line, std::string& error) {
    for (const ModeName& mode : kModes) {
        if (value == mode.name) {
            line.mode = mode.mode;
            return true;
        }
    }
    error = "line must be plain, real, usb or babble: \"" + value + "\"";
    return false;
}

bool ApplySeed(const std::string& value, LineSettings& line, std::string& error) {
    const char* end = value.data() + value.size();
    std::uint64_t seed = 0;
    // For an unsigned type from_chars takes no sign or space and reports a number too large, and
    // stop == end refuses trailing text, so "-1", " 7" and "7x" all fail.
    const auto [stop, status] = std::from_chars(value.data(), end, seed);
    if (status == std::errc() && stop == end) {
        line.seed = seed;
        return true;
    }
    error = "seed must be a whole number from 0 to 18446744073709551615: \"" + value + "\"";
    return false;
}

} // namespace

bool IsLineSetting(const std::string& name) {
    return name == "line" || name == "seed" || FindNumber(name);
}

bool ApplyLineSetting(const std::string& name, const std::string& value, LineSettings& line,
                      std::string& error) {
    if (name == "line")
        return ApplyMode(value, line, error);
    if (name == "seed")
        return ApplySeed(value, line, error);
    const NumberSetting* number = FindNumber(name);
    if (!number) {
        error = "unknown line setting \"" + name + "\"";
        return false;
    }
    // ParseInt can store a number that is out of range: for a baud of 20, parsed becomes 20 and
    // line.baud keeps its value.
    int parsed = 0;
    if (ParseInt(value, number->low, number->high, parsed)) {
        line.*number->field = parsed;
        return true;
    }
    error = name + " must be a number of " + number->unit + " from " + std::to_string(number->low) +
            " to " + std::to_string(number->high) + ": \"" + value + "\"";
    return false;
}

} // namespace doorsim
