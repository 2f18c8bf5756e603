// The portal's password hashes: Argon2id in libsodium's string form, each with a salt of its own,
// and the bounds of a new password.
#include "central/password_hash.h"

#include <gtest/gtest.h>
#include <string>

namespace valdex {
namespace {

TEST(PasswordHashTest, TheRightPasswordMatchesAndOthersDoNot) {
    const std::string password = "door-count-2026";
    std::string hash;
    const CentralResult hashed = HashPassword(password, hash);
    ASSERT_TRUE(hashed.ok) << hashed.reason;
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find(password), std::string::npos);

    EXPECT_TRUE(PasswordMatches(password, hash));
    EXPECT_FALSE(PasswordMatches("door-count-2025", hash));
    EXPECT_FALSE(PasswordMatches("door-count-2026 ", hash));
    EXPECT_FALSE(PasswordMatches("", hash));
    EXPECT_FALSE(PasswordMatches(password, "not a hash"));
    EXPECT_FALSE(PasswordMatches(password, ""));

    // The same password again gets a salt of its own.
    std::string again;
    ASSERT_TRUE(HashPassword(password, again).ok);
    EXPECT_NE(again, hash);
    EXPECT_TRUE(PasswordMatches(password, again));
}

std::string Repeated(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

TEST(PasswordHashTest, ANewPasswordNeedsTenCharactersAndAtMost1024Bytes) {
    struct Case {
        const char* name;
        std::string password;
        const char* reason; // nullptr: taken
    };
    // "é" is one character of two bytes.
    const std::string e = "\xC3\xA9";
    const Case cases[] = {
        {"Empty", "", "the password is shorter than 10 characters"},
        {"NineCharacters", "123456789", "the password is shorter than 10 characters"},
        {"TenCharacters", "1234567890", nullptr},
        {"NineCharactersOfEighteenBytes", Repeated(e, 9),
         "the password is shorter than 10 characters"},
        {"TenCharactersOfTwentyBytes", Repeated(e, 10), nullptr},
        {"1024Bytes", std::string(1024, 'p'), nullptr},
        {"1025Bytes", std::string(1025, 'p'), "the password is longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CentralResult checked = CheckPassword(c.password);
        EXPECT_EQ(checked.ok, c.reason == nullptr);
        if (c.reason != nullptr) {
            EXPECT_EQ(checked.reason, c.reason);
        }
    }
    // Hashing refuses what the check refuses, and leaves the hash as it was.
    std::string hash = "kept";
    const CentralResult refused = HashPassword("short", hash);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "the password is shorter than 10 characters");
    EXPECT_EQ(hash, "kept");
}

TEST(PasswordHashTest, APasswordOverTheLimitNeverMatches) {
    const std::string longest(1024, 'p');
    std::string hash;
    ASSERT_TRUE(HashPassword(longest, hash).ok);
    EXPECT_TRUE(PasswordMatches(longest, hash));
    EXPECT_FALSE(PasswordMatches(longest + "p", hash));
}

} // namespace
} // namespace valdex
