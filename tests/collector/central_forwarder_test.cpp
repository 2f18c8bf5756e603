#include "collector/central_forwarder.h"
#include "platform/local_time.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace valdex::test {
namespace {

struct ForwarderRow {
    const char* name;
    const char* centralArchive;
    bool runBegun;
    bool attempted;
    const char* outcomeStart;
};

void PrintTo(const ForwarderRow& row, std::ostream* out) {
    *out << row.name;
}

class CentralForwarderTest : public ::testing::TestWithParam<ForwarderRow> {
  protected:
    ScopedWorkDir workDir;
};

// Only a run whose archive opened forwards, and only to a central archive the settings name. A
// refused setting is told with the hours that wait, in the line standard error and the log get.
TEST_P(CentralForwarderTest, TriesOnlyWhatItCanAndSaysWhatCameOfIt) {
    const ForwarderRow& row = GetParam();
    RunArchive runArchive;
    if (row.runBegun)
        runArchive.begin("counts.sqlite", 1'700'000'000);
    ConfigValues settings;
    settings.centralArchive = row.centralArchive;
    settings.timeZone = "UTC";

    const CentralForwarding forwarded = ForwardRunToCentral(runArchive, settings, -1);

    EXPECT_EQ(forwarded.attempted, row.attempted);
    EXPECT_FALSE(forwarded.ok);
    EXPECT_EQ(forwarded.outcome.rfind(row.outcomeStart, 0), 0U) << forwarded.outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CentralForwarderTest,
    ::testing::Values(ForwarderRow{"NoCentralArchive", "", true, false, ""},
                      ForwarderRow{"RunArchiveNeverBegan", "postgresql://h/db", false, false, ""},
                      ForwarderRow{"StoreMissing", "postgresql://h/db", true, true,
                                   "central archive not reached, 0 hours wait for the next run: "
                                   "STORE is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// STORE_HOUR_START/END as the settings hold them: times of 2000-01-01, rolled over past midnight.
CalTime StoreTime(int hour, int minute) {
    CalTime time = 0;
    EXPECT_TRUE(MakeLocalTime(2000, 1, 1, hour, minute, 0, time));
    return time;
}

// The central archive keeps whole hours: a part hour the store is open counts as open.
TEST(WholeStoreHoursTest, RoundsTheStartDownAndTheEndUpAndRefusesTheRest) {
    struct Case {
        const char* name;
        CalTime start;
        CalTime end;
        std::optional<StoreHours> hours;
    };
    const Case cases[] = {
        {"WholeHours", StoreTime(8, 0), StoreTime(21, 0), StoreHours{8, 21}},
        {"PartHours", StoreTime(8, 30), StoreTime(20, 15), StoreHours{8, 21}},
        {"WithinOneHour", StoreTime(9, 0), StoreTime(9, 20), StoreHours{9, 10}},
        {"ClosesAtMidnight", StoreTime(0, 0), StoreTime(24, 0), StoreHours{0, 24}},
        {"EndNotAfterStart", StoreTime(9, 0), StoreTime(9, 0), std::nullopt},
        {"EndBeforeStart", StoreTime(21, 0), StoreTime(8, 0), std::nullopt},
        {"EndPastMidnight", StoreTime(8, 0), StoreTime(24, 30), std::nullopt},
        {"StartUnread", 0, StoreTime(21, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StoreHours> hours = WholeStoreHours(c.start, c.end);
        ASSERT_EQ(hours.has_value(), c.hours.has_value());
        if (hours) {
            EXPECT_EQ(hours->start, c.hours->start);
            EXPECT_EQ(hours->end, c.hours->end);
        }
    }
}

} // namespace
} // namespace valdex::test
