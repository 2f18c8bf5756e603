#pragma once

#include "count_archive.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace valdex {

// The chain's central database, from ARCHIVE= and STORE= of the ini.
struct CentralSettings {
    std::string uri;      // postgresql://[user@][host][:port][/dbname][?param=value&...]
    std::string store;    // this store's name in every central row: 1 to 64 characters
    std::string timeZone; // the store's IANA time-zone name, e.g. "Europe/Berlin"
};

struct ForwardReport {
    std::int64_t sent = 0;    // hours the central database committed in this call
    std::int64_t waiting = 0; // hours still unsent afterwards
};

// The bounds of one forwarding, whatever the server does.
struct ForwardLimits {
    std::chrono::seconds allowed{60}; // from the call to the end of its last wait
    int stopFd = -1;                  // when readable, the forwarding ends at once
};

// Sends every unsent hour of `local` to the central database in batches; each batch is committed
// there before it is marked sent here, and a resent hour replaces the central row. Never throws;
// a server that is down fails within its connect_timeout with the reason, one that stops
// answering fails at the time limit, and a readable stopFd ends it at once: the hours not
// committed stay unsent for the next run. Hours saved while it runs may wait for the next call.
ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report, ForwardLimits limits = {});

} // namespace valdex
