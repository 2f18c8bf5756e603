#pragma once

#include "count_archive.h"

#include <cstdint>
#include <string>

namespace valdex {

// The chain's central database, from ARCHIVE= and STORE= of the ini.
struct CentralSettings {
    std::string uri;   // postgresql://[user@][host][:port][/dbname][?param=value&...]
    std::string store; // this store's name in every central row: 1 to 64 characters
    std::string timeZone; // the store's IANA time-zone name, e.g. "Europe/Berlin"
};

struct ForwardReport {
    std::int64_t sent = 0;    // hours the central database committed in this call
    std::int64_t waiting = 0; // hours still unsent afterwards
};

// Sends every unsent hour of `local` to the central database in batches; each batch is committed
// there before it is marked sent here, and a resent hour replaces the central row. Never throws;
// a server that is down fails within a few seconds with the reason, and the rows stay unsent for
// the next run. Hours saved while it runs may wait for the next call.
ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report);

} // namespace valdex
