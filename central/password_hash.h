#pragma once

// The portal's passwords, kept only as Argon2id hashes in libsodium's string form, which holds
// the salt and the costs beside the hash, so a hash made today still verifies after the costs
// change.
#include "central_config.h"

#include <cstddef>
#include <string>

namespace valdex {

inline constexpr std::size_t kShortestPassword = 10;  // characters
inline constexpr std::size_t kLongestPassword = 1024; // bytes

// Whether a new password is long enough and not too long; the reason when not.
CentralResult CheckPassword(const std::string& password);

// Hashes a password CheckPassword accepts, with a salt of its own and libsodium's interactive
// costs (about 0.1 s and 64 MiB).
CentralResult HashPassword(const std::string& password, std::string& hash);

// Whether password is the one hash was made from. A password longer than kLongestPassword, or a
// hash that is not one, never matches.
bool PasswordMatches(const std::string& password, const std::string& hash);

} // namespace valdex
