// The units table: each unit's figures as shown, and the state its faults give it.
#include "reports/unit_rows.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

// Fixed so that the ages in the cases hold: 2024-05-08 is two days back and still Good, 2024-05-07
// is three days back and a Fault.
constexpr const char* kToday = "2024-05-10";

// The baseline each test starts from. The fault counts keep their defaults, and -3 minutes lies
// within the ten that still pass, so a row changes state only through what a test sets.
UnitHealth Healthy() {
    UnitHealth health;
    health.unit = 'c';
    health.lastCollected = "2024-05-10 02:00:13";
    health.clockErrorKnown = true;
    health.lastClockErrorMinutes = -3;
    return health;
}

// The reasons in the last cell come in their own order, not that of the columns: dead-sensor days
// first, power outages last. A count of 1 takes the singular, "1 power outage", against "2 runs
// not saved".
TEST(UnitRowTest, CellsShowTheFiguresInColumnOrder) {
    UnitHealth health = Healthy();
    health.powerOutages = 1;
    health.notSavedRuns = 2;
    health.noAnswerRuns = 3;
    health.deadSensorDays = 1;
    const UnitRow row = UnitRowFor(health, kToday);
    EXPECT_EQ(row.cells[0], "c");
    EXPECT_EQ(row.cells[1], "2024-05-10 02:00:13");
    EXPECT_EQ(row.cells[2], "-3 min");
    EXPECT_EQ(row.cells[3], "1");
    EXPECT_EQ(row.cells[4], "2");
    EXPECT_EQ(row.cells[5], "3");
    EXPECT_EQ(row.cells[6], "1");
    EXPECT_EQ(row.cells[7], "Check: 1 dead-sensor day; 2 runs not saved; 3 runs without answer; "
                            "1 power outage");
}

// Cases stand in pairs on both sides of a limit: 2 and 3 dead-sensor days, 10 and -11 minutes of
// clock error.
TEST(UnitRowTest, StateTakesTheWorstReason) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(UnitHealth&);
        UnitState state;
        const char* text;
        const char* clockCell;
    };
    const Case cases[] = {
        {"healthy", [](UnitHealth&) {}, UnitState::Good, "Good", "-3 min"},
        {"collected two days ago", [](UnitHealth& h) { h.lastCollected = "2024-05-08 23:59:00"; },
         UnitState::Good, "Good", "-3 min"},
        {"collected three days ago", [](UnitHealth& h) { h.lastCollected = "2024-05-07 02:00:00"; },
         UnitState::Fault, "Fault: not collected since 2024-05-07", "-3 min"},
        {"never collected",
         [](UnitHealth& h) {
             h.lastCollected.clear();
             // The minutes still hold -3 here; the flag alone must empty the clock cell.
             h.clockErrorKnown = false;
         },
         UnitState::Fault, "Fault: never collected", ""},
        {"two dead-sensor days", [](UnitHealth& h) { h.deadSensorDays = 2; }, UnitState::Check,
         "Check: 2 dead-sensor days", "-3 min"},
        {"three dead-sensor days", [](UnitHealth& h) { h.deadSensorDays = 3; }, UnitState::Fault,
         "Fault: 3 dead-sensor days", "-3 min"},
        {"clock off by ten minutes", [](UnitHealth& h) { h.lastClockErrorMinutes = 10; },
         UnitState::Good, "Good", "+10 min"},
        {"clock off by eleven minutes", [](UnitHealth& h) { h.lastClockErrorMinutes = -11; },
         UnitState::Check, "Check: clock off by -11 min", "-11 min"},
        {"fault and check together",
         [](UnitHealth& h) {
             // The state word comes from the worse reason, but the text must still list both.
             h.deadSensorDays = 4;
             h.powerOutages = 2;
         },
         UnitState::Fault, "Fault: 4 dead-sensor days; 2 power outages", "-3 min"},
        {"unreadable collection date", [](UnitHealth& h) { h.lastCollected = "garbage"; },
         UnitState::Fault, "Fault: not collected since garbage", "-3 min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitHealth health = Healthy();
        c.change(health);
        const UnitRow row = UnitRowFor(health, kToday);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.cells[7], c.text);
        EXPECT_EQ(row.cells[2], c.clockCell);
    }
}

} // namespace
} // namespace valdex
