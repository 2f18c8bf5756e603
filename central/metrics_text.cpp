/*
 * Turns one ChainHealth into Prometheus text, appended piece by piece to a single string.
 * MetricsText gives a FamilyWriter that string and passes it through four groups: stores, units,
 * firing rules and the server's own gauges. StoreFamily and UnitFamily write a family's header,
 * then call a lambda for each store or unit, and the lambda decides which samples to add. An empty
 * optional is left out, not written as zero. begin must come before sample, because sample takes
 * the family's name from it.
 */
#include "metrics_text.h"

#include "utf8_text.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace valdex {
namespace {

using Labels = std::vector<std::pair<const char*, std::string>>;

// Inside a label value the format knows three escapes: backslash, double quote and line feed.
std::string EscapeLabelValue(const std::string& value) {
    std::string escaped;
    // The text is mended before it is escaped, so the loop goes over valid UTF-8, where the three
    // escaped ASCII characters cannot occur inside a multi-byte character.
    for (const char c : MendUtf8(value)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped.push_back(c);
    }
    return escaped;
}

// NaN and the infinities are spelled out here because to_chars would write nan and inf.
std::string FormatValue(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // The shortest form that reads back as the same double takes at most 24 characters, so 32 are
    // enough and the result's error code needs no test.
    char text[32];
    // to_chars ignores the locale, so the decimal point stays a point. It writes no closing zero,
    // which is why the string ends at written.ptr: 7200.0 gives 7200.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Writes one family: its HELP and TYPE lines, then the samples the callback adds.
class FamilyWriter {
  public:
    explicit FamilyWriter(std::string& out) : m_out(out) {}

    void begin(const char* name, const char* help) {
        m_name = name;
        m_out.append("# HELP ").append(name).append(" ").append(help).append("\n");
        m_out.append("# TYPE ").append(name).append(" gauge\n");
    }

    // For the family valdex_unit_clock_error_seconds with store A, unit B and -120, this appends
    // the line valdex_unit_clock_error_seconds{store="A",unit="B"} -120; without labels the braces
    // are left out.
    void sample(const Labels& labels, double value) {
        m_out.append(m_name);
        if (!labels.empty()) {
            m_out.push_back('{');
            for (std::size_t index = 0; index < labels.size(); ++index) {
                if (index > 0)
                    m_out.push_back(',');
                m_out.append(labels[index].first)
                    .append("=\"")
                    .append(EscapeLabelValue(labels[index].second))
                    .append("\"");
            }
            m_out.push_back('}');
        }
        m_out.append(" ").append(FormatValue(value)).append("\n");
    }

  private:
    std::string& m_out;
    // Held as a pointer, not copied, so the name given to begin must live until the family's last
    // sample; the callers pass literals.
    const char* m_name = "";
};

using StoreSamples = std::function<void(FamilyWriter&, const StoreHealthState&)>;
using UnitSamples =
    std::function<void(FamilyWriter&, const StoreHealthState&, const UnitHealthState&)>;

// A family's samples must stand together, so each family goes over every store.
void StoreFamily(FamilyWriter& writer, const ChainHealth& health, const char* name,
                 const char* help, const StoreSamples& samples) {
    writer.begin(name, help);
    for (const StoreHealthState& store : health.stores)
        samples(writer, store);
}

void UnitFamily(FamilyWriter& writer, const ChainHealth& health, const char* name, const char* help,
                const UnitSamples& samples) {
    writer.begin(name, help);
    for (const StoreHealthState& store : health.stores) {
        for (const UnitHealthState& unit : store.units)
            samples(writer, store, unit);
    }
}

std::string UnitLetter(const UnitHealthState& unit) {
    return std::string(1, unit.unit);
}

void WriteStoreFamilies(FamilyWriter& writer, const ChainHealth& health) {
    StoreFamily(
        writer, health, "valdex_store_last_forward_timestamp_seconds",
        "Time of the store's last complete forwarding to the central database.",
        [](FamilyWriter& family, const StoreHealthState& store) {
            // With no time known there is no sample; a zero would read as a forwarding in 1970.
            if (store.lastForwardAt)
                family.sample({{"store", store.store}}, static_cast<double>(*store.lastForwardAt));
        });
    StoreFamily(writer, health, "valdex_store_silent_open_seconds",
                "Open time since the store's last complete forwarding, in whole open hours of "
                "3600 seconds, at most 336 hours.",
                [](FamilyWriter& family, const StoreHealthState& store) {
                    // Hours become seconds, the unit the family's name promises: 2 silent open
                    // hours give 7200. The cap named in the help text is not applied here.
                    family.sample({{"store", store.store}}, store.silentOpenHours * 3600.0);
                });
    StoreFamily(writer, health, "valdex_store_open",
                "1 when the store's calendar has it open now, else 0.",
                [](FamilyWriter& family, const StoreHealthState& store) {
                    family.sample({{"store", store.store}}, store.openNow ? 1 : 0);
                });
    StoreFamily(
        writer, health, "valdex_store_runs",
        "Runs of the store started in the last 7 days, by whether every unit's counts "
        "were saved.",
        [](FamilyWriter& family, const StoreHealthState& store) {
            // Both outcomes are written even at zero, so the two can be added up without a missing
            // series.
            family.sample({{"store", store.store}, {"outcome", "complete"}}, store.completeRuns7d);
            family.sample({{"store", store.store}, {"outcome", "incomplete"}},
                          store.incompleteRuns7d);
        });
}

void WriteUnitFamilies(FamilyWriter& writer, const ChainHealth& health) {
    UnitFamily(
        writer, health, "valdex_unit_last_hour_timestamp_seconds",
        "Start of the newest hour of the unit forwarded to the central database.",
        [](FamilyWriter& family, const StoreHealthState& store, const UnitHealthState& unit) {
            if (unit.lastHourStart)
                family.sample({{"store", store.store}, {"unit", UnitLetter(unit)}},
                              static_cast<double>(*unit.lastHourStart));
        });
    UnitFamily(
        writer, health, "valdex_unit_clock_error_seconds",
        "The unit's clock minus the collecting computer's, in the newest run that read "
        "it, in whole minutes.",
        [](FamilyWriter& family, const StoreHealthState& store, const UnitHealthState& unit) {
            // An empty clock error gives no sample, while an error of 0 minutes does; a clock 2
            // minutes behind gives -120.
            if (unit.clockErrorMinutes)
                family.sample({{"store", store.store}, {"unit", UnitLetter(unit)}},
                              *unit.clockErrorMinutes * 60.0);
        });
}

// Sparse: a rule has a sample only while it fires. Store rules carry an empty unit label, so
// that every sample of the family has the same labels.
void WriteRules(FamilyWriter& writer, const ChainHealth& health) {
    StoreFamily(writer, health, "valdex_rule_firing",
                "1 for each health rule that fires now, by store, unit (empty for the store's "
                "own rules) and rule.",
                [](FamilyWriter& family, const StoreHealthState& store) {
                    // To Prometheus an empty label value is the same as no label, so a query for
                    // unit="" finds the store's own rules.
                    for (const HealthRule rule : store.firing)
                        family.sample(
                            {{"store", store.store}, {"unit", ""}, {"rule", HealthRuleName(rule)}},
                            1);
                    for (const UnitHealthState& unit : store.units) {
                        // A rule that fires for two units gives two samples, told apart by the
                        // unit label.
                        for (const HealthRule rule : unit.firing)
                            family.sample({{"store", store.store},
                                           {"unit", UnitLetter(unit)},
                                           {"rule", HealthRuleName(rule)}},
                                          1);
                    }
                });
}

void WriteServerFamilies(FamilyWriter& writer, const ChainHealth& health, UnixTime servedAt) {
    writer.begin("valdex_central_health_age_seconds",
                 "Seconds since the health served was read from the central database.");
    // HealthService keeps the old generatedAt while its reads fail, so this age goes on growing
    // until one succeeds.
    writer.sample({}, static_cast<double>(servedAt - health.generatedAt));
    writer.begin("valdex_central_database_up",
                 "1 when the last refresh of the health reached the central database, else 0.");
    writer.sample({}, health.databaseUp ? 1 : 0);
    writer.begin("valdex_central_health_refresh_seconds",
                 "How long the last refresh of the health took.");
    writer.sample({}, health.refreshSeconds);
}

} // namespace

std::string MetricsText(const ChainHealth& health, UnixTime servedAt) {
    std::string text;
    // The writer holds a reference to text, so text must be declared first and outlive it.
    FamilyWriter writer(text);
    WriteStoreFamilies(writer, health);
    WriteUnitFamilies(writer, health);
    WriteRules(writer, health);
    WriteServerFamilies(writer, health, servedAt);
    return text;
}

} // namespace valdex
