#include "collector/central_forwarder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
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

} // namespace
} // namespace valdex::test
