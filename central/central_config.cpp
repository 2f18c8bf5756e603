/*
 * Turns configuration text into settings by looking up each line's key in a table of reader
 * functions. ReadCentralConfig splits and trims the lines, and the reader it finds checks the
 * value and stores it in a working copy, which replaces the caller's settings only at the end.
 * Readers give a bare reason, and the loop puts the file name and line number before it.
 * ApplyCommandLine has to run after the file is read, or the file's values would overwrite the
 * command line's.
 */
#include "central_config.h"

#include "central_numbers.h"

#include <functional>
#include <map>
#include <string_view>

namespace valdex {
namespace {

std::string_view Trimmed(std::string_view text) {
    // Stripping '\r' lets files with CRLF line ends read the same as LF ones. The result is a view
    // into the caller's text, so it must not outlive it.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Sets one key from its value; the reason names the key.
using KeyReader = std::function<CentralResult(const std::string& value, CentralSettings&)>;

KeyReader Number(int CentralSettings::*field, const char* key, int low, int high) {
    // The lambda outlives this call inside the static table, so it captures by value. It keeps
    // only the pointer to the key's name, which must therefore be a string literal or live as
    // long.
    return [=](const std::string& value, CentralSettings& settings) -> CentralResult {
        if (!ReadWholeNumber(value, low, high, settings.*field))
            return {false, NumberReason(key, value, low, high)};
        return {};
    };
}

KeyReader Threshold(int HealthThresholds::*field, const char* key, int low, int high) {
    return [=](const std::string& value, CentralSettings& settings) -> CentralResult {
        if (!ReadWholeNumber(value, low, high, settings.thresholds.*field))
            return {false, NumberReason(key, value, low, high)};
        return {};
    };
}

CentralResult ReadListen(const std::string& value, CentralSettings& settings) {
    // An empty value or inner blanks are refused here; whether the address can be listened on is
    // not checked.
    if (value.empty() || value.find_first_of(" \t") != std::string::npos)
        return {false, "listen: not an address: '" + value + "'"};
    settings.listen = value;
    return {};
}

CentralResult ReadDatabase(const std::string& value, CentralSettings& settings) {
    // Parsed into a local first, so a refused URI leaves the database setting as it was.
    CentralAddress address;
    const ArchiveResult read = ReadCentralUri(value, address);
    if (!read.ok)
        return {false, DatabaseReason(read.reason)};
    settings.database = address;
    return {};
}

// The ranges keep each setting to what makes sense for a chain's health: silent hours are
// counted up to 14 days (336 hours), outage days within the last 7.
const std::map<std::string, KeyReader, std::less<>>& KeyReaders() {
    // Built once, on the first lookup, and shared by later calls. A new key needs its name twice
    // in its entry: once for the lookup and once for the reason text.
    static const std::map<std::string, KeyReader, std::less<>> readers{
        {"listen", ReadListen},
        {"port", Number(&CentralSettings::port, "port", 1, 65535)},
        {"database", ReadDatabase},
        {"refresh_seconds", Number(&CentralSettings::refreshSeconds, "refresh_seconds", 1, 86400)},
        {"statement_timeout_seconds",
         Number(&CentralSettings::statementTimeoutSeconds, "statement_timeout_seconds", 1, 3600)},
        {"max_connections", Number(&CentralSettings::maxConnections, "max_connections", 1, 10000)},
        {"silent_store_open_hours",
         Threshold(&HealthThresholds::silentStoreOpenHours, "silent_store_open_hours", 1, 336)},
        {"not_answering_runs",
         Threshold(&HealthThresholds::notAnsweringRuns, "not_answering_runs", 1, 100)},
        {"not_saved_runs", Threshold(&HealthThresholds::notSavedRuns, "not_saved_runs", 1, 100)},
        {"clock_drift_minutes",
         Threshold(&HealthThresholds::clockDriftMinutes, "clock_drift_minutes", 0, 1440)},
        {"outage_days", Threshold(&HealthThresholds::outageDays, "outage_days", 1, 7)},
    };
    return readers;
}

} // namespace

CentralResult ReadCentralConfig(const std::string& fileName, const std::string& text,
                                CentralSettings& settings) {
    // Starting from the caller's settings means keys absent from the text keep their present
    // values.
    CentralSettings read = settings;
    std::map<std::string, int, std::less<>> lineOfKey;
    std::size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart < text.size()) {
        // The last line may lack a newline: for "port=80" find gives npos, the minimum is 7, and
        // lineStart becomes 8, which ends the loop.
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line =
            Trimmed(std::string_view(text).substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        ++lineNumber;
        // Blank and comment lines are skipped after being counted, so reported numbers match the
        // file. A '#' later in a line is part of the value.
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
        // Only the first '=' splits the line, so a value may itself contain '='.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return {false, where + "expected 'key = value'"};
        const std::string key(Trimmed(line.substr(0, equals)));
        const std::string value(Trimmed(line.substr(equals + 1)));
        const auto reader = KeyReaders().find(key);
        if (reader == KeyReaders().end())
            return {false, std::string(where).append("unknown key '").append(key).append("'")};
        if (const auto earlier = lineOfKey.find(key); earlier != lineOfKey.end())
            return {false, where + key + " is set twice (first on line " +
                               std::to_string(earlier->second) + ")"};
        lineOfKey.emplace(key, lineNumber);
        // The reader writes to the working copy; returning here drops whatever earlier lines had
        // set in it.
        if (const CentralResult result = reader->second(value, read); !result.ok)
            return {false, where + result.reason};
    }
    settings = read;
    return {};
}

void ApplyCommandLine(const CentralCommand& command, CentralSettings& settings) {
    // An option that was not given leaves the setting alone. Values are copied without a range
    // check, so they must have been checked before.
    if (command.listen)
        settings.listen = *command.listen;
    if (command.port)
        settings.port = *command.port;
    if (command.database)
        settings.database = command.database;
}

} // namespace valdex
