#include "central_health_source.h"

#include "archive/central_session.h"
#include "platform/clock.h"

#include <cstdio>
#include <memory>

namespace valdex {
namespace {

// Whether the central database answers a statement, limited as every refresh is.
ArchiveResult ReachDatabase(const CentralSettings& settings, int stopFd) {
    const auto allowed = std::chrono::seconds(settings.statementTimeoutSeconds);
    CentralSession session(*settings.database,
                           {std::chrono::steady_clock::now() + allowed, allowed, stopFd});
    ArchiveResult result = session.open();
    if (result.ok)
        result = session.run("SELECT 1");
    if (!result.ok)
        result.reason = session.where() + ": " + result.reason;
    return result;
}

} // namespace

HealthService::Reader CentralHealthReader(const CentralSettings& settings, int stopFd) {
    auto lastReason = std::make_shared<std::string>();
    return [settings, stopFd, lastReason] {
        ChainHealth health;
        health.generatedAt = SystemClock().now();
        const ArchiveResult reached = ReachDatabase(settings, stopFd);
        health.databaseUp = reached.ok;
        if (!reached.ok && reached.reason != *lastReason)
            std::fprintf(stderr, "valdex-central: %s\n", reached.reason.c_str());
        *lastReason = reached.ok ? std::string() : reached.reason;
        return health;
    };
}

} // namespace valdex
