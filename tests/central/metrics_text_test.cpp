/*
 * Checks the Prometheus text that MetricsText makes from a ChainHealth and a time. Cases() builds
 * five health states from the fixtures, and the tests run over all of them: one looks for expected
 * lines, one checks that samples stand under their own family, and one feeds the text to promtool.
 * The time passed is 30 seconds after kGenerated, which is why the first case expects a health age
 * of 30.
 */
#include "central/metrics_text.h"
#include "health_fixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace valdex;
using namespace valdex::test;

struct MetricsCase {
    const char* name;
    ChainHealth health;
    std::vector<std::string> present; // whole lines that must be in the text
    std::vector<std::string> absent;  // beginnings of lines that must not be
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An unset optional must leave its sample out, since a 0 would read as a time in 1970 or as a
// perfect clock. The 336 silent hours become 336 * 3600 = 1209600 seconds.
ChainHealth NeverForwarded() {
    StoreHealthState store = Store("Shop 7", {Unit('a')});
    store.lastForwardAt.reset();
    store.openNow = false;
    store.silentOpenHours = 336;
    store.firing = {HealthRule::SilentStore};
    store.units[0].lastHourStart.reset();
    store.units[0].clockErrorMinutes.reset();
    store.units[0].lastResult.clear();
    return Chain({store});
}

// Minutes become seconds with their sign kept: -42 * 60 = -2520. The rules sit on units only, so
// no firing sample may have an empty unit label.
ChainHealth UnitRulesFiring() {
    UnitHealthState drifting = Unit('c', {HealthRule::ClockDrift, HealthRule::PowerOutages});
    drifting.clockErrorMinutes = -42;
    return Chain({Store("Shop 12", {Unit('a', {HealthRule::DeadSensor}), drifting})});
}

// Backslash, quote and newline must be escaped, or the label would end early or the sample span
// two lines. The bytes FF and FE are not UTF-8 and each becomes U+FFFD, while the valid accented
// letter stays as it is.
ChainHealth AwkwardNames() {
    return Chain({Store("Back\\slash \"quoted\"\nnext line"), Store("Caf\xC3\xA9 \xFF\xFE end")});
}

ChainHealth DatabaseDown() {
    ChainHealth health = Chain({});
    health.databaseUp = false;
    health.refreshSeconds = 10.5;
    return health;
}

std::vector<MetricsCase> Cases() {
    return {
        {"OneStoreAllKnown",
         Chain({Store("Shop 12", {Unit('a')})}),
         {"valdex_store_last_forward_timestamp_seconds{store=\"Shop 12\"} 1797473400",
          "valdex_store_silent_open_seconds{store=\"Shop 12\"} 0",
          "valdex_store_open{store=\"Shop 12\"} 1",
          "valdex_store_runs{store=\"Shop 12\",outcome=\"complete\"} 7",
          "valdex_store_runs{store=\"Shop 12\",outcome=\"incomplete\"} 0",
          "valdex_unit_last_hour_timestamp_seconds{store=\"Shop 12\",unit=\"a\"} 1797451200",
          "valdex_unit_clock_error_seconds{store=\"Shop 12\",unit=\"a\"} 60",
          "valdex_central_health_age_seconds 30", "valdex_central_database_up 1",
          "valdex_central_health_refresh_seconds 0.25"},
         {"valdex_rule_firing{"}},
        {"NeverForwardedHasNoTimesAndFiresSilentStore",
         NeverForwarded(),
         {"valdex_store_silent_open_seconds{store=\"Shop 7\"} 1209600",
          "valdex_store_open{store=\"Shop 7\"} 0",
          "valdex_rule_firing{store=\"Shop 7\",unit=\"\",rule=\"silent_store\"} 1"},
         {"valdex_store_last_forward_timestamp_seconds{",
          "valdex_unit_last_hour_timestamp_seconds{", "valdex_unit_clock_error_seconds{"}},
        {"UnitRulesEachOneSample",
         UnitRulesFiring(),
         {"valdex_rule_firing{store=\"Shop 12\",unit=\"a\",rule=\"dead_sensor\"} 1",
          "valdex_rule_firing{store=\"Shop 12\",unit=\"c\",rule=\"clock_drift\"} 1",
          "valdex_rule_firing{store=\"Shop 12\",unit=\"c\",rule=\"power_outages\"} 1",
          "valdex_unit_clock_error_seconds{store=\"Shop 12\",unit=\"c\"} -2520"},
         {"valdex_rule_firing{store=\"Shop 12\",unit=\"\""}},
        {"LabelValuesEscapedAndMendedToUtf8",
         AwkwardNames(),
         {"valdex_store_open{store=\"Back\\\\slash \\\"quoted\\\"\\nnext line\"} 1",
          "valdex_store_open{store=\"Caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end\"} 1"},
         {}},
        {"NoStoresStillHasEveryFamily",
         DatabaseDown(),
         {"# TYPE valdex_store_runs gauge", "# TYPE valdex_rule_firing gauge",
          "valdex_central_database_up 0", "valdex_central_health_refresh_seconds 10.5"},
         {"valdex_store_open{"}},
    };
}

class MetricsTextTest : public testing::TestWithParam<MetricsCase> {};

TEST_P(MetricsTextTest, HasTheSamplesOfTheHealth) {
    const MetricsCase& row = GetParam();
    const std::vector<std::string> lines = Lines(MetricsText(row.health, kGenerated + 30));
    // A wanted line must match whole, value included; an unwanted one is matched by its beginning,
    // so it is caught whatever follows.
    for (const std::string& wanted : row.present)
        EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted;
    for (const std::string& unwanted : row.absent) {
        for (const std::string& line : lines)
            EXPECT_FALSE(line.starts_with(unwanted)) << line;
    }
}

// Every family has its HELP and TYPE before its first sample, and every sample belongs to the
// family declared last: a family split in two would be refused by Prometheus.
TEST_P(MetricsTextTest, EachFamilyIsDeclaredOnceAndItsSamplesStandTogether) {
    const std::vector<std::string> lines = Lines(MetricsText(GetParam().health, kGenerated + 30));
    std::vector<std::string> declared;
    for (const std::string& line : lines) {
        if (line.starts_with("# TYPE ")) {
            // The name starts after the 7 characters of "# TYPE " and runs to the next space: "#
            // TYPE valdex_store_runs gauge" gives "valdex_store_runs".
            const std::string family = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_EQ(std::find(declared.begin(), declared.end(), family), declared.end());
            declared.push_back(family);
        } else if (!line.starts_with("#")) {
            // back() on an empty vector is undefined, so a sample ahead of any TYPE line has to
            // stop the test here.
            ASSERT_FALSE(declared.empty()) << line;
            const std::string name = line.substr(0, line.find_first_of("{ "));
            EXPECT_EQ(name, declared.back()) << line;
        }
    }
    // The count is the same for every case, also the one without stores: a family is declared even
    // when it has no sample.
    EXPECT_EQ(declared.size(), 10u);
}

// Prometheus's own checker reads the text as the server would.
TEST_P(MetricsTextTest, PromtoolAcceptsIt) {
    const QString promtool = QStandardPaths::findExecutable("promtool");
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    QProcess check;
    // With both channels merged, complaints written to standard error reach the failure message
    // too.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(promtool, {"check", "metrics"});
    ASSERT_TRUE(check.waitForStarted(10000));
    const std::string text = MetricsText(GetParam().health, kGenerated + 30);
    check.write(text.data(), static_cast<qint64>(text.size()));
    // promtool reads its input to the end, so without this close it would keep waiting and
    // waitForFinished would time out.
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    const QString output = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Healths, MetricsTextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MetricsCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and the
                             // names must differ from one another.
                             return std::string(info.param.name);
                         });

} // namespace
