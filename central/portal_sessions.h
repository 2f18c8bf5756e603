#pragma once

// The portal's logged-in sessions, in memory only: a restart logs everyone out.
#include "central_config.h"
#include "platform/clock.h"

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace valdex {

inline constexpr CalTime kSessionLifetimeSeconds = CalTime{8} * 3600; // from the login
inline constexpr CalTime kSessionIdleSeconds = 3600;                  // from the last request
inline constexpr std::size_t kMostPortalSessions = 10000;

struct PortalSession {
    std::string token;     // the session cookie: 32 random bytes as 43 base64url characters
    std::string csrfToken; // of the same form, for the forms of this session
    std::string userName;
    // The account's password hash at the login: once the account's hash differs, or the account
    // is gone, the session no longer counts as logged in.
    std::string passwordHash;
    CalTime loggedInAt = 0;
    CalTime lastRequestAt = 0;
};

// 32 random bytes as 43 base64url characters: a session's token, or a form's; fails only when
// libsodium cannot start.
CentralResult NewRandomToken(std::string& token);

// The sessions by token, safe to use from any thread. A session ends 8 hours after its login, or
// after an hour without a request, whichever comes first; past 10,000 sessions a login ends the
// one logged in longest ago.
class PortalSessions final {
  public:
    // A new session of the user; fails only when libsodium cannot start.
    CentralResult open(const std::string& userName, const std::string& passwordHash, CalTime now,
                       PortalSession& session);

    // The session of token, its last request moved to now; nothing when there is none or it has
    // ended (then it is forgotten).
    std::optional<PortalSession> find(const std::string& token, CalTime now);

    // Logs the session out; a token that is not one is passed over.
    void close(const std::string& token);

    // Logs every session of the user out, after its password changed or it was removed.
    void closeUser(const std::string& userName);

    std::size_t size() const;

  private:
    struct Entry {
        PortalSession session;
        std::list<std::string>::iterator inLoginOrder;
    };

    void erase(std::unordered_map<std::string, Entry>::iterator entry);

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_byToken;
    std::list<std::string> m_loginOrder; // tokens, the longest logged in first
};

} // namespace valdex
