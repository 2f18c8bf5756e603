/*
 * Builds the health JSON by joining strings. HealthJson writes the chain's own fields and calls
 * StoreJson for each store, which calls UnitJson for each unit; stores, units and rules keep the
 * order they have in ChainHealth. Free text goes through JsonString, the one place where quoting
 * is done. A failed database read shows only as database_up false, since problem and
 * refreshSeconds are not written.
 */
#include "health_json.h"

#include "platform/civil_time.h"
#include "utf8_text.h"

#include <cstdio>
#include <optional>

namespace valdex {
namespace {

// Mends the text first and then escapes byte by byte. That cannot split a character, as every byte
// of a multi-byte UTF-8 character is 0x80 or above and matches none of the escapes.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : MendUtf8(text)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"')
            quoted += "\\\"";
        else if (c == '\\')
            quoted += "\\\\";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else if (c == '\t')
            quoted += "\\t";
        else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else
            quoted.push_back(c);
    }
    return quoted + "\"";
}

// The quotes belong to the result, so OptionalTime can return a bare null in its place.
std::string JsonTime(UnixTime time) {
    const NaiveFields fields = ToNaiveFields(time);
    char text[40];
    std::snprintf(text, sizeof text, "\"%04lld-%02d-%02dT%02d:%02d:%02dZ\"",
                  static_cast<long long>(fields.year), fields.month, fields.day, fields.hour,
                  fields.minute, fields.second);
    return text;
}

std::string OptionalTime(const std::optional<UnixTime>& time) {
    return time ? JsonTime(*time) : "null";
}

const char* JsonBool(bool value) {
    return value ? "true" : "false";
}

std::string RuleList(const std::vector<HealthRule>& rules) {
    std::string list = "[";
    for (std::size_t index = 0; index < rules.size(); ++index) {
        if (index > 0)
            list += ", ";
        list += JsonString(HealthRuleName(rules[index]));
    }
    return list + "]";
}

std::string UnitJson(const UnitHealthState& unit) {
    std::string json = "{\"unit\": " + JsonString(std::string(1, unit.unit));
    json += ", \"last_hour_start\": " + OptionalTime(unit.lastHourStart);
    json += ", \"clock_error_minutes\": " +
            (unit.clockErrorMinutes ? std::to_string(*unit.clockErrorMinutes) : "null");
    json +=
        ", \"last_result\": " + (unit.lastResult.empty() ? "null" : JsonString(unit.lastResult));
    json += ", \"rules\": " + RuleList(unit.firing);
    return json + "}";
}

std::string StoreJson(const StoreHealthState& store) {
    std::string json = "{\"store\": " + JsonString(store.store);
    json += ", \"time_zone\": " + JsonString(store.timeZone);
    // Starts from a std::string because two C strings cannot be joined with +.
    json += std::string(", \"open_now\": ") + JsonBool(store.openNow);
    // A closed day with an empty reason gives "", not null, so it still differs from an open day.
    json += ", \"closed_today\": " + (store.closedToday ? JsonString(*store.closedToday) : "null");
    json += ", \"last_forward_at\": " + OptionalTime(store.lastForwardAt);
    json += ", \"silent_open_hours\": " + std::to_string(store.silentOpenHours);
    json += ", \"runs_7d\": {\"complete\": " + std::to_string(store.completeRuns7d) +
            ", \"incomplete\": " + std::to_string(store.incompleteRuns7d) + "}";
    json += ", \"rules\": " + RuleList(store.firing);
    json += ", \"units\": [";
    for (std::size_t index = 0; index < store.units.size(); ++index) {
        if (index > 0)
            json += ", ";
        json += UnitJson(store.units[index]);
    }
    return json + "]}";
}

} // namespace

std::string HealthJson(const ChainHealth& health) {
    std::string json = "{\"generated_at\": " + JsonTime(health.generatedAt);
    json += std::string(", \"database_up\": ") + JsonBool(health.databaseUp);
    json += ", \"stores\": [";
    for (std::size_t index = 0; index < health.stores.size(); ++index) {
        if (index > 0)
            json += ", ";
        json += StoreJson(health.stores[index]);
    }
    return json + "]}\n";
}

} // namespace valdex
