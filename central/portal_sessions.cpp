/*
 * Holds the sessions in a map by token, plus a list of the same tokens in login order so that the
 * oldest is found at once. Each map entry keeps its iterator into the list, and erase removes both
 * together; the two must hold the same tokens whenever the mutex is free. Ended sessions are
 * dropped late: by find when asked for, or by open once past their lifetime.
 */
#include "portal_sessions.h"

#include "sodium_start.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <sodium.h>

namespace valdex {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr int kTokenVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// With login and last request both at 0, the session is over at 3600; with requests kept up, at
// 28800.
bool HasEnded(const PortalSession& session, CalTime now) {
    return now >= session.loggedInAt + kSessionLifetimeSeconds ||
           now >= session.lastRequestAt + kSessionIdleSeconds;
}

} // namespace

CentralResult NewRandomToken(std::string& token) {
    if (CentralResult started = StartSodium(); !started.ok)
        return started;
    std::array<unsigned char, kTokenBytes> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, sodium_base64_ENCODED_LEN(kTokenBytes, kTokenVariant)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kTokenVariant);
    sodium_memzero(bytes.data(), bytes.size());
    token = text.data();
    return {};
}

CentralResult PortalSessions::open(const std::string& userName, const std::string& passwordHash,
                                   CalTime now, PortalSession& session) {
    PortalSession made{{}, {}, userName, passwordHash, now, now};
    // Both tokens are made before the mutex is taken, so a failure leaves the table as it was.
    if (CentralResult token = NewRandomToken(made.token); !token.ok)
        return token;
    if (CentralResult token = NewRandomToken(made.csrfToken); !token.ok)
        return token;
    const std::lock_guard lock(m_mutex);
    // The sessions past their lifetime go first, then the oldest while the table is full.
    while (!m_loginOrder.empty()) {
        // There is no test against end(), because each token in the list has its entry in the map.
        const auto oldest = m_byToken.find(m_loginOrder.front());
        const bool full = m_byToken.size() >= kMostPortalSessions;
        if (!full && now < oldest->second.session.loggedInAt + kSessionLifetimeSeconds)
            break;
        erase(oldest);
    }
    m_loginOrder.push_back(made.token);
    // List iterators stay valid while other tokens come and go, so the stored one still works in
    // erase.
    m_byToken.emplace(made.token, Entry{made, std::prev(m_loginOrder.end())});
    session = std::move(made);
    return {};
}

std::optional<PortalSession> PortalSessions::find(const std::string& token, CalTime now) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_byToken.find(token);
    if (found == m_byToken.end())
        return std::nullopt;
    PortalSession& session = found->second.session;
    if (HasEnded(session, now)) {
        erase(found);
        return std::nullopt;
    }
    // Threads may arrive with their times out of order; the last request never moves back.
    session.lastRequestAt = std::max(session.lastRequestAt, now);
    return session;
}

void PortalSessions::close(const std::string& token) {
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_byToken.find(token); found != m_byToken.end())
        erase(found);
}

void PortalSessions::closeUser(const std::string& userName) {
    const std::lock_guard lock(m_mutex);
    for (auto entry = m_byToken.begin(); entry != m_byToken.end();) {
        // erase makes entry invalid, so the next one is taken first.
        const auto next = std::next(entry);
        if (entry->second.session.userName == userName)
            erase(entry);
        entry = next;
    }
}

std::size_t PortalSessions::size() const {
    const std::lock_guard lock(m_mutex);
    return m_byToken.size();
}

void PortalSessions::erase(std::unordered_map<std::string, Entry>::iterator entry) {
    // The list goes first, since the iterator into it lives in the map entry.
    m_loginOrder.erase(entry->second.inLoginOrder);
    m_byToken.erase(entry);
}

} // namespace valdex
