#include "central_health_source.h"

#include "archive/central_session.h"
#include "central/health_rules.h"
#include "platform/clock.h"

#include <cstdio>
#include <memory>

namespace valdex {
namespace {

// The chain's health as the central database tells it now. A refresh connects, reads the
// health rules' statements and disconnects, each statement limited by the statement time-out
// and the whole by four of them.
ArchiveResult ReadHealth(const CentralSettings& settings, int stopFd, ChainHealth& health) {
    const auto statementTimeout = std::chrono::seconds(settings.statementTimeoutSeconds);
    const auto allowed = 4 * statementTimeout;
    SessionLimits limits{std::chrono::steady_clock::now() + allowed, allowed, stopFd};
    limits.statementTimeout = statementTimeout;
    CentralSession session(*settings.database, limits);
    ArchiveResult result = session.open();
    if (!result.ok)
        return {false, session.where() + ": " + result.reason};
    return ReadChainHealth(session, SystemClock().now(), settings.thresholds, health);
}

} // namespace

HealthService::Reader CentralHealthReader(const CentralSettings& settings, int stopFd) {
    auto lastReason = std::make_shared<std::string>();
    return [settings, stopFd, lastReason] {
        ChainHealth health;
        const ArchiveResult read = ReadHealth(settings, stopFd, health);
        if (!read.ok) {
            health = {};
            health.generatedAt = SystemClock().now();
            health.problem = read.reason;
            if (read.reason != *lastReason)
                std::fprintf(stderr, "valdex-central: %s\n", read.reason.c_str());
        }
        *lastReason = read.ok ? std::string() : read.reason;
        return health;
    };
}

} // namespace valdex
