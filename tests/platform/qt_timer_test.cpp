#include "platform/qt_timer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr int kWaitMs = 2000;

struct FirstFireCase {
    const char* name;
    std::optional<int> earlierPeriodMs; // a start before the one that counts
    int periodMs;
};

void PrintTo(const FirstFireCase& row, std::ostream* out) {
    *out << row.name;
}

class QtTimerFirstFireTest : public ::testing::TestWithParam<FirstFireCase> {};

// A period of 0 or less fires at the next turn of the event loop, and a start while the timer
// runs replaces the period it ran with.
TEST_P(QtTimerFirstFireTest, FiresSoon) {
    valdex::QtTimer timer;
    int fires = 0;
    timer.onTimeout = [&fires] { ++fires; };
    if (GetParam().earlierPeriodMs)
        timer.start(*GetParam().earlierPeriodMs);

    timer.start(GetParam().periodMs);

    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&fires] { return fires > 0; }, kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Rows, QtTimerFirstFireTest,
                         ::testing::Values(FirstFireCase{"ZeroPeriod", std::nullopt, 0},
                                           FirstFireCase{"PeriodBelowZero", std::nullopt, -5},
                                           FirstFireCase{"RestartedWithAShorterPeriod", 60000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The poll run and the trace pane stop their timers themselves: a timer that fired keeps
// running until then.
TEST(QtTimer, FiresEveryPeriodUntilStopped) {
    valdex::QtTimer timer;
    int fires = 0;
    timer.onTimeout = [&fires] { ++fires; };
    EXPECT_FALSE(timer.isActive());

    timer.start(1);

    ASSERT_TRUE(QTest::qWaitFor([&fires] { return fires >= 3; }, kWaitMs));
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int firesWhenStopped = fires;
    QTest::qWait(50);
    EXPECT_EQ(fires, firesWhenStopped);
}

TEST(QtTimer, StoppedBeforeItRunsOutNeverFires) {
    valdex::QtTimer timer;
    int fires = 0;
    timer.onTimeout = [&fires] { ++fires; };

    timer.start(0);
    timer.stop();

    QTest::qWait(50);
    EXPECT_EQ(fires, 0);
}

} // namespace
