/*
 * Checks a service that repeats a read function on its own thread and hands out the newest result.
 * The tests count reads in an atomic shared with that thread, start the service, poll until enough
 * reads are counted, and stop it before judging the newest health. Stopping first matters: the
 * count and the published health no longer move, so they can be compared.
 */
#include "central/health_service.h"
#include "health_fixtures.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace valdex;
using namespace valdex::test;
using namespace std::chrono_literals;

// Polls every 5 ms for about 5 s at most. The condition is tested before the clock, so one that
// already holds passes without a sleep.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(HealthService, ServesAnEmptyHealthUntilTheFirstReadThenTheNewest) {
    std::atomic<int> reads{0};
    std::atomic<bool> release{false};
    HealthService service(
        [&] {
            // Holds the first read back until the test has looked at the health served before it.
            while (!release)
                std::this_thread::sleep_for(1ms);
            ++reads;
            return Chain({Store("Shop " + std::to_string(reads.load()))});
        },
        10ms, 1000);
    service.start();
    const auto first = service.newest();
    EXPECT_EQ(first->generatedAt, 1000);
    EXPECT_FALSE(first->databaseUp);
    EXPECT_TRUE(first->stores.empty());

    release = true;
    ASSERT_TRUE(WaitFor([&] { return reads >= 3; }));
    service.stop();
    const auto newest = service.newest();
    EXPECT_TRUE(newest->databaseUp);
    // The count goes up before the name is built, so the last name must carry the final count.
    EXPECT_EQ(newest->stores.at(0).store, "Shop " + std::to_string(reads.load()));
    // A health handed out earlier stays as it was.
    EXPECT_TRUE(first->stores.empty());
}

TEST(HealthService, AFailedReadKeepsTheStoresAndTheirTimeButSaysTheDatabaseIsDown) {
    std::atomic<int> reads{0};
    HealthService service(
        [&] {
            if (reads++ == 0)
                return Chain({Store("Shop 12")});
            ChainHealth failed;
            // This later time must not reach the result, which keeps the time of the good read.
            failed.generatedAt = kGenerated + 600;
            return failed;
        },
        10ms, 0);
    service.start();
    ASSERT_TRUE(WaitFor([&] { return reads >= 2; }));
    service.stop();
    const auto newest = service.newest();
    EXPECT_FALSE(newest->databaseUp);
    EXPECT_EQ(newest->generatedAt, kGenerated);
    ASSERT_EQ(newest->stores.size(), 1u);
    EXPECT_EQ(newest->stores[0].store, "Shop 12");
    EXPECT_GE(newest->refreshSeconds, 0.0);
}

TEST(HealthService, MeasuresHowLongTheReadTook) {
    std::atomic<int> reads{0};
    HealthService service(
        [&] {
            std::this_thread::sleep_for(50ms);
            ++reads;
            return Chain({});
        },
        1h, 0);
    service.start();
    ASSERT_TRUE(WaitFor([&] { return reads >= 1; }));
    service.stop();
    EXPECT_GE(service.newest()->refreshSeconds, 0.05);
    // The upper limit would catch 50 ms reported as 50 instead of 0.05.
    EXPECT_LT(service.newest()->refreshSeconds, 5.0);
}

// The thread waits an hour between reads; stopping must not.
TEST(HealthService, StopsAtOnceBetweenReads) {
    std::atomic<int> reads{0};
    HealthService service(
        [&] {
            ++reads;
            return Chain({});
        },
        1h, 0);
    service.start();
    ASSERT_TRUE(WaitFor([&] { return reads >= 1; }));
    const auto began = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    EXPECT_EQ(reads, 1);
}

} // namespace
