// The limit on failed logins: 5 for one account name or 20 from one address within 15 minutes
// hold further logins back until 15 minutes after the last failure; a success forgets the name's.
#include "central/login_limit.h"

#include <gtest/gtest.h>
#include <string>

namespace valdex {
namespace {

constexpr CalTime kStart = 1'800'000'000;
constexpr CalTime kWindow = 15 * 60;

void Fail(LoginLimit& limit, const std::string& name, const std::string& address, int count,
          CalTime at) {
    for (int i = 0; i < count; ++i)
        limit.recordFailure(name, address, at);
}

TEST(LoginLimitTest, FiveFailuresForANameHoldItBackForFifteenMinutes) {
    LoginLimit limit;
    for (int i = 0; i < 4; ++i)
        limit.recordFailure("anna", "192.0.2." + std::to_string(i), kStart + i * 60);
    EXPECT_EQ(limit.heldUntil("anna", "192.0.2.9", kStart + 240), 0);
    limit.recordFailure("anna", "192.0.2.4", kStart + 300);

    const CalTime until = kStart + 300 + kWindow;
    // From any address, and only for that name.
    EXPECT_EQ(limit.heldUntil("anna", "198.51.100.1", kStart + 301), until);
    EXPECT_EQ(limit.heldUntil("anna", "198.51.100.1", until - 1), until);
    EXPECT_EQ(limit.heldUntil("ben", "192.0.2.4", kStart + 301), 0);
    EXPECT_EQ(limit.heldUntil("Anna", "192.0.2.4", kStart + 301), 0);
    EXPECT_EQ(limit.heldUntil("anna", "198.51.100.1", until), 0);
}

TEST(LoginLimitTest, FailuresFurtherApartThanTheWindowDoNotAddUp) {
    LoginLimit limit;
    // Five failures over 16 minutes: never five within 15.
    for (int i = 0; i < 5; ++i)
        limit.recordFailure("anna", "192.0.2.1", kStart + i * 4 * 60);
    EXPECT_EQ(limit.heldUntil("anna", "192.0.2.2", kStart + 16 * 60), 0);
    // A sixth within 15 minutes of the four before it makes five.
    limit.recordFailure("anna", "192.0.2.1", kStart + 17 * 60);
    EXPECT_EQ(limit.heldUntil("anna", "192.0.2.2", kStart + 17 * 60 + 1),
              kStart + 17 * 60 + kWindow);
}

TEST(LoginLimitTest, TwentyFailuresFromAnAddressHoldItBackForEveryName) {
    LoginLimit limit;
    for (int i = 0; i < 19; ++i)
        limit.recordFailure("user" + std::to_string(i), "192.0.2.7", kStart + i);
    EXPECT_EQ(limit.heldUntil("someone", "192.0.2.7", kStart + 19), 0);
    limit.recordFailure("user19", "192.0.2.7", kStart + 19);

    const CalTime until = kStart + 19 + kWindow;
    EXPECT_EQ(limit.heldUntil("someone", "192.0.2.7", kStart + 20), until);
    EXPECT_EQ(limit.heldUntil("someone", "192.0.2.8", kStart + 20), 0);
    // A success of one name does not forgive the address.
    limit.recordSuccess("someone");
    EXPECT_EQ(limit.heldUntil("someone", "192.0.2.7", kStart + 21), until);
    EXPECT_EQ(limit.heldUntil("someone", "192.0.2.7", until), 0);
}

TEST(LoginLimitTest, ASuccessForgetsTheNamesFailures) {
    LoginLimit limit;
    Fail(limit, "anna", "192.0.2.1", 4, kStart);
    limit.recordSuccess("anna");
    Fail(limit, "anna", "192.0.2.1", 4, kStart + 10);
    EXPECT_EQ(limit.heldUntil("anna", "192.0.2.1", kStart + 11), 0);
    limit.recordFailure("anna", "192.0.2.1", kStart + 12);
    EXPECT_EQ(limit.heldUntil("anna", "192.0.2.1", kStart + 13), kStart + 12 + kWindow);
}

// Past 10,000 names the one that failed longest ago is forgotten, so a flood of guessed names
// cannot grow the table without end.
TEST(LoginLimitTest, TheTableOfNamesIsBounded) {
    LoginLimit limit;
    Fail(limit, "target", "192.0.2.1", 5, kStart);
    for (std::size_t i = 0; i + 1 < kMostLoginEntries; ++i)
        limit.recordFailure("guess" + std::to_string(i), "10.0." + std::to_string(i), kStart + 1);
    EXPECT_EQ(limit.heldUntil("target", "192.0.2.9", kStart + 2), kStart + kWindow);

    limit.recordFailure("one more", "10.1.0.0", kStart + 1);
    EXPECT_EQ(limit.heldUntil("target", "192.0.2.9", kStart + 2), 0);
}

} // namespace
} // namespace valdex
