/*
 * Keeps recent failure times per key in two tables, one for names and one for addresses, and works
 * out from the newest failure how long a key is held. Both tables share one mutex, taken by the
 * LoginLimit methods; Table itself takes none. Stale keys are dropped when looked up or when a
 * full table needs room.
 */
#include "login_limit.h"

#include <algorithm>

namespace valdex {
namespace {

// With the window of 900 seconds, a last failure at 1000 is stale from 1900 on.
bool IsStale(const std::deque<CalTime>& failures, CalTime now) {
    return failures.empty() || failures.back() + kLoginWindowSeconds <= now;
}

} // namespace

CalTime LoginLimit::heldUntil(const std::string& name, const std::string& address, CalTime now) {
    const std::lock_guard lock(m_mutex);
    return std::max(m_names.heldUntil(name, now), m_addresses.heldUntil(address, now));
}

void LoginLimit::recordFailure(const std::string& name, const std::string& address, CalTime now) {
    const std::lock_guard lock(m_mutex);
    m_names.record(name, now);
    m_addresses.record(address, now);
}

void LoginLimit::recordSuccess(const std::string& name) {
    const std::lock_guard lock(m_mutex);
    m_names.forget(name);
}

CalTime LoginLimit::Table::heldUntil(const std::string& key, CalTime now) {
    const auto found = m_failures.find(key);
    if (found == m_failures.end())
        return 0;
    if (IsStale(found->second, now)) {
        m_failures.erase(found);
        return 0;
    }
    if (found->second.size() < m_limit)
        return 0;
    // Counted from the newest failure: five for a name, the last at 1000, hold it until 1900.
    return found->second.back() + kLoginWindowSeconds;
}

void LoginLimit::Table::record(const std::string& key, CalTime now) {
    if (m_failures.find(key) == m_failures.end())
        makeRoom(now);
    Failures& failures = m_failures[key];
    // Only the failures within the window before this one count with it.
    while (!failures.empty() && failures.front() + kLoginWindowSeconds <= now)
        failures.pop_front();
    failures.push_back(now);
    // Dropping the oldest leaves the newest failures up to the limit, which is all heldUntil
    // needs.
    if (failures.size() > m_limit)
        failures.pop_front();
}

// Before a new key when the table is full: the stale entries go, and when none is stale, the
// one whose last failure is oldest.
void LoginLimit::Table::makeRoom(CalTime now) {
    if (m_failures.size() < kMostLoginEntries)
        return;
    std::erase_if(m_failures, [now](const auto& entry) { return IsStale(entry.second, now); });
    if (m_failures.size() < kMostLoginEntries)
        return;
    const auto oldest =
        std::min_element(m_failures.begin(), m_failures.end(), [](const auto& a, const auto& b) {
            // back() is valid here, because the stale pass above has also removed empty entries.
            return a.second.back() < b.second.back();
        });
    m_failures.erase(oldest);
}

} // namespace valdex
