// The portal's sessions: their tokens, their end 8 hours after the login or an hour after the last
// request, logging out one session or every session of a user, and the bound on their number.
#include "central/portal_sessions.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace valdex {
namespace {

constexpr CalTime kLogin = 1'800'000'000;
constexpr CalTime kHour = 3600;

// The hash is made from the user's name, so a test can tell whose hash a session carries. A failed
// open is reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
PortalSession Opened(PortalSessions& sessions, const std::string& user, CalTime now) {
    PortalSession session;
    const CentralResult opened = sessions.open(user, "$argon2id$" + user, now, session);
    EXPECT_TRUE(opened.ok) << opened.reason;
    return session;
}

// Takes the URL-safe alphabet without = padding. An empty text passes too, so the length has to be
// checked as well.
bool IsBase64Url(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789-_") == std::string::npos;
}

TEST(PortalSessionsTest, ALoginGivesTwoRandomTokensAndTheUsersHash) {
    PortalSessions sessions;
    std::set<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        const PortalSession session = Opened(sessions, "anna", kLogin);
        // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding.
        EXPECT_EQ(session.token.size(), 43u);
        EXPECT_EQ(session.csrfToken.size(), 43u);
        EXPECT_TRUE(IsBase64Url(session.token)) << session.token;
        EXPECT_TRUE(IsBase64Url(session.csrfToken)) << session.csrfToken;
        tokens.insert(session.token);
        tokens.insert(session.csrfToken);
    }
    // 50 sessions of two tokens make 100; the set drops repeats, so a token given twice would
    // leave fewer.
    EXPECT_EQ(tokens.size(), 100u);

    const PortalSession session = Opened(sessions, "ben", kLogin);
    const std::optional<PortalSession> found = sessions.find(session.token, kLogin + 60);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->userName, "ben");
    EXPECT_EQ(found->passwordHash, "$argon2id$ben");
    EXPECT_EQ(found->csrfToken, session.csrfToken);
    EXPECT_EQ(found->loggedInAt, kLogin);
    // The lookup itself counts as a request: it moves lastRequestAt and leaves loggedInAt alone.
    EXPECT_EQ(found->lastRequestAt, kLogin + 60);
    // The CSRF token must not work in place of the session token.
    EXPECT_FALSE(sessions.find(session.csrfToken, kLogin + 60));
    EXPECT_FALSE(sessions.find("", kLogin + 60));
}

TEST(PortalSessionsTest, ASessionEndsAnHourIdleOrEightHoursAfterItsLogin) {
    struct Case {
        const char* name;
        std::vector<CalTime> requests; // seconds after the login
        CalTime lookedUp;              // seconds after the login
        bool found;
    };
    // Gaps of 3000 seconds stay under the idle hour. With the last request at 27000 the idle end
    // would be 30600, past the 8 hours at 28800, so the lifetime alone decides those cases.
    const auto everyFiftyMinutesUntil = [](CalTime last) {
        std::vector<CalTime> times;
        for (CalTime t = 3000; t <= last; t += 3000)
            times.push_back(t);
        return times;
    };
    // Both limits are exclusive: a session idle for 3599 seconds is still found, one idle for 3600
    // is not.
    const Case cases[] = {
        {"IdleJustUnderAnHour", {}, kHour - 1, true},
        {"IdleAnHour", {}, kHour, false},
        {"IdleAnHourAfterTheLastRequest", {1000, 2000}, 2000 + kHour, false},
        {"RequestsKeepItGoing", {3000, 6000, 9000}, 9000 + kHour - 1, true},
        {"BusyJustUnderEightHours", everyFiftyMinutesUntil(27000), 8 * kHour - 1, true},
        {"BusyForEightHours", everyFiftyMinutesUntil(27000), 8 * kHour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalSessions sessions;
        const PortalSession session = Opened(sessions, "anna", kLogin);
        for (const CalTime request : c.requests)
            ASSERT_TRUE(sessions.find(session.token, kLogin + request)) << request;
        EXPECT_EQ(sessions.find(session.token, kLogin + c.lookedUp).has_value(), c.found);
        // An ended session is forgotten.
        EXPECT_EQ(sessions.size(), c.found ? 1u : 0u);
    }
}

TEST(PortalSessionsTest, LogoutEndsOneSessionAndClosingAUserEndsAllOfItsOwn) {
    PortalSessions sessions;
    const PortalSession anna1 = Opened(sessions, "anna", kLogin);
    const PortalSession anna2 = Opened(sessions, "anna", kLogin + 1);
    // This name begins with "anna", so closeUser would end one session too many if it matched by
    // prefix.
    const PortalSession annabel = Opened(sessions, "annabel", kLogin + 2);
    const PortalSession ben = Opened(sessions, "ben", kLogin + 3);

    sessions.close(anna1.token);
    // Closing a token that no session has must change nothing: four sessions less anna1 leaves
    // three.
    sessions.close("no such token");
    EXPECT_FALSE(sessions.find(anna1.token, kLogin + 10));
    EXPECT_TRUE(sessions.find(anna2.token, kLogin + 10));
    EXPECT_EQ(sessions.size(), 3u);

    const PortalSession anna3 = Opened(sessions, "anna", kLogin + 20);
    sessions.closeUser("anna");
    EXPECT_FALSE(sessions.find(anna2.token, kLogin + 30));
    EXPECT_FALSE(sessions.find(anna3.token, kLogin + 30));
    EXPECT_TRUE(sessions.find(annabel.token, kLogin + 30));
    EXPECT_TRUE(sessions.find(ben.token, kLogin + 30));
    EXPECT_EQ(sessions.size(), 2u);
}

TEST(PortalSessionsTest, ALoginPastTheBoundEndsTheOldestSession) {
    PortalSessions sessions;
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < kMostPortalSessions; ++i)
        tokens.push_back(Opened(sessions, "user" + std::to_string(i), kLogin).token);
    EXPECT_EQ(sessions.size(), kMostPortalSessions);
    // A request does not make a session younger: the oldest login goes first.
    ASSERT_TRUE(sessions.find(tokens[0], kLogin + 10));

    // All the earlier logins share one time, so the order of opening decides that tokens[0] is the
    // one to go.
    const PortalSession newest = Opened(sessions, "late", kLogin + 20);
    EXPECT_EQ(sessions.size(), kMostPortalSessions);
    EXPECT_FALSE(sessions.find(tokens[0], kLogin + 30));
    EXPECT_TRUE(sessions.find(tokens[1], kLogin + 30));
    EXPECT_TRUE(sessions.find(newest.token, kLogin + 30));
}

TEST(PortalSessionsTest, ALoginForgetsTheSessionsPastTheirLifetime) {
    PortalSessions sessions;
    Opened(sessions, "anna", kLogin);
    Opened(sessions, "ben", kLogin + kHour);
    Opened(sessions, "carl", kLogin + 8 * kHour);
    // At the third login anna's session is 8 hours old and dropped. ben's is 7 hours old and long
    // idle, yet it still counts: open clears by lifetime, while an idle session goes when it is
    // looked up.
    EXPECT_EQ(sessions.size(), 2u);
}

// The threads' times differ by at most 999 seconds, so no session ends by age. The 4 * 1000
// sessions must fit within kMostPortalSessions, or the oldest would be dropped and the last count
// would fail.
TEST(PortalSessionsTest, ThreadsLogInAndLookUpAtOnce) {
    PortalSessions sessions;
    constexpr int kThreads = 4;
    constexpr int kEach = 1000;
    std::vector<std::thread> threads;
    std::vector<int> found(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it. Each thread writes only its own
        // element of found, so the counters need no lock.
        threads.emplace_back([&sessions, &found, t] {
            for (int i = 0; i < kEach; ++i) {
                PortalSession session;
                if (sessions.open("user" + std::to_string(t), "h", kLogin + i, session).ok &&
                    sessions.find(session.token, kLogin + i))
                    ++found[t];
            }
        });
    }
    // found may be read only once the threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, std::vector<int>(kThreads, kEach));
    EXPECT_EQ(sessions.size(), static_cast<std::size_t>(kThreads * kEach));
}

} // namespace
} // namespace valdex
