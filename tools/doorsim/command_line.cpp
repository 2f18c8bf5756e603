/*
 * Turns the program's arguments into Options. Each argument is looked up in a table that says
 * whether a value follows, then applied at once, either to the run settings here or to the
 * scenario through the scenario parser. Arguments take effect from left to right, and the finished
 * scenario is checked as a whole at the end. The first failure stops the work with a message in
 * error, and the options may by then be partly filled.
 */
#include "command_line.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace doorsim {

const char kUsage[] =
    "usage: doorsim [options]\n"
    "Plays door units on a new pseudo-terminal and prints its path as the first line.\n"
    "  --scenario FILE        read settings from FILE (see docs/doorsim.md)\n"
    "  --unit \"SETTINGS\"      add a unit, e.g. --unit \"a version=2 hours=24 power-out=3\"\n"
    "  --loopback             echo every byte instead of playing units\n"
    "  --speed N              send at most N bytes a second (plain and babble lines)\n"
    "  --line MODE            plain (default), real, usb or babble: how bytes reach the line\n"
    "  --baud N               bits a second of a real or usb line (default 9600)\n"
    "  --chunk-max K          a real line writes chunks of 1 to K bytes (default 8)\n"
    "  --seed N               seed of the chunk sizes and the noise (default 1)\n"
    "  --latency MS           a usb adapter's burst interval in ms (default 16)\n"
    "  --babble-rate N        noise bytes a second on a babble line (default 200)\n"
    "  --clock-start \"YYYY-MM-DD hh:mm:ss\"  the computer's local time at start (default: real),\n"
    "                         or @SECONDS since 1970 UTC\n"
    "  --link PATH            make PATH a symlink to the pseudo-terminal\n"
    "  --stats FILE           keep the call counts in FILE\n"
    "  --exit-after-idle N    exit after N seconds without input\n"
    "  --trace                show what is received and sent on standard error\n"
    "  --count-bytes          at exit, print the bytes received and sent on standard error\n"
    "  --help                 show this text\n";

namespace {

bool ReadScenarioFile(const std::string& path, Scenario& scenario, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read scenario file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (ParseScenarioText(text.str(), scenario, error))
        return true;
    // The parser's message does not have to know the file's name, because the path is put in front
    // of it here.
    error = path + ": " + error;
    return false;
}

// Accepts only a whole number above 0 that fits an int. "10s" fails because parsing stops before
// the end, and " 10" or "+10" because from_chars skips neither spaces nor a plus sign. The target
// may have been overwritten even when the result is false.
bool ParseSeconds(const std::string& text, int& seconds) {
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, seconds);
    return status == std::errc() && stop == end && seconds > 0;
}

struct KnownOption {
    const char* name;
    bool takesValue;
};

// An option must be listed here to be accepted at all. One without its own branch in ApplyOption
// is passed on as a scenario setting.
constexpr KnownOption kOptions[] = {
    {"--help", false},   {"--loopback", false},    {"--scenario", true},
    {"--unit", true},    {"--speed", true},        {"--line", true},
    {"--baud", true},    {"--chunk-max", true},    {"--seed", true},
    {"--latency", true}, {"--babble-rate", true},  {"--clock-start", true},
    {"--link", true},    {"--stats", true},        {"--exit-after-idle", true},
    {"--trace", false},  {"--count-bytes", false},
};

const KnownOption* FindOption(const std::string& name) {
    for (const KnownOption& option : kOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

bool ApplyOption(const std::string& option, const std::string& value, Options& options,
                 std::string& error) {
    if (option == "--help") {
        options.help = true;
        return true;
    }
    if (option == "--trace") {
        options.run.trace = true;
        return true;
    }
    if (option == "--count-bytes") {
        options.run.countBytes = true;
        return true;
    }
    if (option == "--scenario")
        return ReadScenarioFile(value, options.scenario, error);
    if (option == "--link") {
        options.run.linkPath = value;
        return true;
    }
    if (option == "--stats") {
        options.run.statsPath = value;
        return true;
    }
    if (option == "--exit-after-idle") {
        if (ParseSeconds(value, options.run.exitAfterIdleSeconds))
            return true;
        error = "--exit-after-idle needs a number of seconds above 0";
        return false;
    }
    // The remaining options are scenario settings named without the dashes, so "--baud 9600"
    // becomes the setting "baud" with the value "9600". "--loopback" arrives with an empty value.
    return ApplyScenarioSetting(option.substr(2), value, options.scenario, error);
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (std::size_t index = 0; index < args.size(); ++index) {
        const std::string& option = args[index];
        const KnownOption* known = FindOption(option);
        if (!known) {
            error = "unknown option \"" + option + "\"";
            return false;
        }
        std::string value;
        if (known->takesValue) {
            if (index + 1 == args.size()) {
                error = option + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so "--link --trace"
            // makes "--trace" the path. Moving the index on keeps it from being read as an option
            // too.
            value = args[++index];
        }
        if (!ApplyOption(option, value, options, error))
            return false;
    }
    // The check waits until all arguments are in, so it sees their combined result and not a state
    // halfway. It also runs when there are no arguments and when --help was given.
    return CheckScenario(options.scenario, error);
}

} // namespace doorsim
