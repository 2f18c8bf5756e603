#pragma once

#include "count_archive.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace valdex {

// The chain's central database, from ARCHIVE= and STORE= of the ini.
struct CentralSettings {
    std::string uri;      // postgresql://[user@][host][:port][/dbname][?param=value&...]
    std::string store;    // this store's name in every central row: 1 to 64 characters
    std::string timeZone; // the store's IANA time-zone name, e.g. "Europe/Berlin"
    // The store's default opening hours in whole hours (STORE_HOUR_START/END), 0 <= start < end
    // <= 24; nothing leaves the central database's as they are.
    std::optional<StoreHours> storeHours = std::nullopt;
};

struct ForwardReport {
    std::int64_t sent = 0;        // hours the central database committed in this call
    std::int64_t waiting = 0;     // hours still unsent afterwards
    std::int64_t runsSent = 0;    // runs the central database committed in this call
    std::int64_t runsWaiting = 0; // runs still waiting afterwards
};

// The bounds of one forwarding, whatever the server does.
struct ForwardLimits {
    std::chrono::seconds allowed{60}; // from the call to the end of its last wait
    int stopFd = -1;                  // when readable, the forwarding ends at once
};

// Sends every unsent hour and every waiting run of `local` to the central database in batches,
// after its row of the store (zone, default opening hours) is brought up to date; each batch is
// committed there before it is marked sent here, and a resent hour or run replaces the central
// rows. Once all that waited at the start went through, the store's last_forward_at is now.
// Never throws; a server that is down fails within its connect_timeout with the reason, one that
// stops answering fails at the time limit, and a readable stopFd ends it at once: what was not
// committed stays unsent for the next run. Hours and runs saved while it runs may wait for the
// next call.
ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report, ForwardLimits limits = {});

} // namespace valdex
