/*
 * Builds chain, store and unit health with fixed values and times, so that tests can expect exact
 * text. Units go into a store and stores into a chain; a test then changes just the fields it is
 * about.
 */
#pragma once

#include "central/chain_health.h"

#include <string>
#include <vector>

namespace valdex::test {

// 2026-12-17 10:00:00 UTC and times around it.
inline constexpr UnixTime kGenerated = 1797501600;

inline UnitHealthState Unit(char letter, std::vector<HealthRule> firing = {}) {
    UnitHealthState unit;
    unit.unit = letter;
    unit.lastHourStart = kGenerated - 14 * 3600; // 2026-12-16T20:00:00Z
    unit.clockErrorMinutes = 1;
    unit.lastResult = "saved";
    unit.firing = std::move(firing);
    return unit;
}

// Fields not set here, such as firing and closedToday, keep their defaults, so a store starts with
// no rule of its own.
inline StoreHealthState Store(std::string name, std::vector<UnitHealthState> units = {}) {
    StoreHealthState store;
    store.store = std::move(name);
    store.timeZone = "Europe/Berlin";
    store.openNow = true;
    store.lastForwardAt = kGenerated - 7 * 3600 - 50 * 60; // 2026-12-17T02:10:00Z
    store.completeRuns7d = 7;
    store.units = std::move(units);
    return store;
}

inline ChainHealth Chain(std::vector<StoreHealthState> stores) {
    ChainHealth health;
    health.generatedAt = kGenerated;
    health.databaseUp = true;
    health.refreshSeconds = 0.25;
    health.stores = std::move(stores);
    return health;
}

} // namespace valdex::test
