#include "central_forwarder.h"

#include "archive/central_archive.h"
#include "platform/zone_name.h"

namespace valdex {

CentralForwarding ForwardRunToCentral(RunArchive& runArchive, const ConfigValues& settings,
                                      int stopFd) {
    if (settings.centralArchive.empty() || !runArchive.open().ok)
        return {};
    ForwardReport report;
    const std::string zone = settings.timeZone.empty() ? LocalZoneName() : settings.timeZone;
    ForwardLimits limits;
    limits.stopFd = stopFd;
    const ArchiveResult forwarded = ForwardUnsentHours(
        runArchive.archive(), {settings.centralArchive, settings.store, zone}, report, limits);
    if (forwarded.ok)
        return {true, true, "central archive: " + std::to_string(report.sent) + " hours forwarded"};
    return {true, false,
            "central archive not reached, " + std::to_string(report.waiting) +
                " hours wait for the next run: " + forwarded.reason};
}

} // namespace valdex
