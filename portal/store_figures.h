#pragma once

#include "archive/central_session.h"
#include "period_choice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valdex {

// A store's opening hours on one date by its calendar: none on a closed day or a weekday
// without hours.
struct DayOpening {
    std::optional<int> opens;  // local hour
    std::optional<int> closes; // local hour, after opens
    std::string closedReason;  // a closed day's reason; "" otherwise

    bool open() const { return opens.has_value(); }
    bool openAt(int hour) const { return opens && hour >= *opens && hour < *closes; }
    int hours() const { return opens ? *closes - *opens : 0; }
};

// One forwarded hour of one unit.
struct UnitHour {
    char unit = 'a';
    int hour = 0;           // local
    std::int64_t start = 0; // the instant it began, which tells a repeated autumn hour apart
    std::int64_t count = 0;
    bool filled = false; // zero-filled, merged or gap-filled by the correction
    bool outage = false;
};

// What the Store page's Day view draws.
struct StoreDay {
    std::string date;
    DayOpening opening;
    std::vector<char> units;     // every unit the store has, by letter
    std::vector<UnitHour> hours; // by start, then unit
};

// One unit's day in a period: its total and which open hours it lacks.
struct UnitDayFigures {
    char unit = 'a';
    std::int64_t total = 0;
    int missingOpenHours = 0;
    bool filled = false; // an open hour filled by the correction
};

// One date of the Period view, with the same weekday 52 weeks before.
struct PeriodDay {
    std::string date;
    int weekday = 1; // ISO: 1 Monday .. 7 Sunday
    DayOpening opening;
    std::vector<UnitDayFigures> units; // every unit of the store, by letter
    std::int64_t previousTotal = 0;
    bool previousComplete = false;

    std::int64_t total() const;
    // Open, and every unit has every open hour.
    bool complete() const;
    int missingOpenHours() const;
    bool filled() const;
};

ArchiveResult ReadStoreDay(CentralSession& session, const std::string& store,
                           const std::string& date, StoreDay& day);

// Every date of the period, from the units' day rollups, never the hours.
ArchiveResult ReadStorePeriod(CentralSession& session, const std::string& store,
                              const Period& period, std::vector<PeriodDay>& days);

} // namespace valdex
