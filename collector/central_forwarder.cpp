/*
 * Turns the settings into a call of ForwardUnsentHours and its result into one line of text. The
 * store's hours pass through WholeStoreHours on the way. ForwardRunToCentral prints and logs
 * nothing itself; Collector::forwardToCentral does that with the outcome.
 */
#include "central_forwarder.h"

#include "archive/central_archive.h"
#include "platform/local_time.h"
#include "platform/zone_name.h"

namespace valdex {
namespace {

constexpr CalTime kSecondsPerHour = 3600;
constexpr CalTime kSecondsPerDay = 24 * kSecondsPerHour;

} // namespace

std::optional<StoreHours> WholeStoreHours(CalTime start, CalTime end) {
    CalTime midnight = 0;
    if (!MakeLocalTime(2000, 1, 1, 0, 0, 0, midnight))
        return std::nullopt;
    const CalTime opens = start - midnight;
    const CalTime closes = end - midnight;
    if (opens < 0 || closes <= opens || closes > kSecondsPerDay)
        return std::nullopt;
    // Adding 3599 before the division rounds the end up: 09:30 to 21:15 is 34200 and 76500 seconds
    // after midnight, which gives 9 and 22.
    return StoreHours{static_cast<int>(opens / kSecondsPerHour),
                      static_cast<int>((closes + kSecondsPerHour - 1) / kSecondsPerHour)};
}

CentralForwarding ForwardRunToCentral(RunArchive& runArchive, const ConfigValues& settings,
                                      int stopFd) {
    // With no central archive set, open() is not even called.
    if (settings.centralArchive.empty() || !runArchive.open().ok)
        return {};
    ForwardReport report;
    const std::string zone = settings.timeZone.empty() ? LocalZoneName() : settings.timeZone;
    ForwardLimits limits;
    limits.stopFd = stopFd;
    // Store hours that cannot be used go along as nullopt and do not stop the forwarding.
    const CentralSettings central{settings.centralArchive, settings.store, zone,
                                  WholeStoreHours(settings.storeHourStart, settings.storeHourEnd)};
    const ArchiveResult forwarded =
        ForwardUnsentHours(runArchive.archive(), central, report, limits);
    if (forwarded.ok)
        return {true, true, "central archive: " + std::to_string(report.sent) + " hours forwarded"};
    return {true, false,
            "central archive not reached, " + std::to_string(report.waiting) +
                " hours wait for the next run: " + forwarded.reason};
}

} // namespace valdex
