#pragma once

// The portal's guard against guessed passwords: too many failed logins for one account name, or
// from one client address, hold further logins back for a while, without checking the password.
#include "platform/clock.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace valdex {

inline constexpr CalTime kLoginWindowSeconds = CalTime{15} * 60;
inline constexpr std::size_t kFailuresPerName = 5;
inline constexpr std::size_t kFailuresPerAddress = 20;
// Names and addresses remembered at most, each; past that the one that failed longest ago goes.
inline constexpr std::size_t kMostLoginEntries = 10000;

// The failed logins of the last 15 minutes, safe to use from any thread. A name with 5 failures
// within 15 minutes, or an address with 20, is held back until 15 minutes after its last failure.
class LoginLimit final {
  public:
    // When logins for name from address may be tried again; 0 when they may be tried now.
    CalTime heldUntil(const std::string& name, const std::string& address, CalTime now);

    void recordFailure(const std::string& name, const std::string& address, CalTime now);

    // A login that succeeded forgets the name's failures; its address's stay.
    void recordSuccess(const std::string& name);

  private:
    // The failures of one name or address, the newest last: at most as many as hold it back.
    using Failures = std::deque<CalTime>;

    class Table {
      public:
        explicit Table(std::size_t limit) : m_limit(limit) {}
        CalTime heldUntil(const std::string& key, CalTime now);
        void record(const std::string& key, CalTime now);
        void forget(const std::string& key) { m_failures.erase(key); }

      private:
        void makeRoom(CalTime now);

        std::size_t m_limit;
        std::map<std::string, Failures, std::less<>> m_failures;
    };

    std::mutex m_mutex;
    Table m_names{kFailuresPerName};
    Table m_addresses{kFailuresPerAddress};
};

} // namespace valdex
