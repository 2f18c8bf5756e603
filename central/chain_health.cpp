/*
 * Gives each health rule its fixed text name.
 */
#include "chain_health.h"

namespace valdex {

const char* HealthRuleName(HealthRule rule) {
    switch (rule) {
    case HealthRule::SilentStore:
        return "silent_store";
    case HealthRule::DeadSensor:
        return "dead_sensor";
    case HealthRule::UnitNotAnswering:
        return "unit_not_answering";
    case HealthRule::CountsNotSaved:
        return "counts_not_saved";
    case HealthRule::ClockDrift:
        return "clock_drift";
    case HealthRule::PowerOutages:
        return "power_outages";
    }
    // Every enumerator returns above; without a default label, compilers can warn when a new rule
    // has no case.
    return "unknown";
}

} // namespace valdex
