/*
 * Checks, hashes and verifies passwords through libsodium. HashPassword applies CheckPassword
 * first, so a password that is refused never reaches the costly hash. PasswordMatches repeats only
 * the upper bound, and gives a plain false when libsodium cannot start.
 */
#include "password_hash.h"

#include "sodium_start.h"

#include <algorithm>
#include <sodium.h>

namespace valdex {
namespace {

// Characters of UTF-8 text: every byte but the continuation bytes 10xxxxxx.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // "é" is the bytes C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

CentralResult CheckPassword(const std::string& password) {
    if (CharacterCount(password) < kShortestPassword)
        return {false, "the password is shorter than " + std::to_string(kShortestPassword) +
                           " characters"};
    if (password.size() > kLongestPassword)
        return {false,
                "the password is longer than " + std::to_string(kLongestPassword) + " bytes"};
    return {};
}

CentralResult HashPassword(const std::string& password, std::string& hash) {
    if (CentralResult checked = CheckPassword(password); !checked.ok)
        return checked;
    if (CentralResult started = StartSodium(); !started.ok)
        return started;
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            text, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {false, "cannot hash the password: not enough memory"};
    hash = text;
    return {};
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
    // A longer hash would not fit in the buffer below together with its closing zero.
    if (password.size() > kLongestPassword || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    if (!StartSodium().ok)
        return false;
    // The zero fill ends the copied text, which libsodium reads as a C string.
    char text[crypto_pwhash_STRBYTES] = {};
    std::copy(hash.begin(), hash.end(), text);
    return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

} // namespace valdex
