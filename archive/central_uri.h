#pragma once

#include "count_archive.h"

#include <string>
#include <utility>
#include <vector>

namespace valdex {

// The central database as libpq takes it: the parts of the connection URI
// postgresql://[user@][host][:port][/dbname][?param=value&...] (or postgres://).
struct CentralAddress {
    std::string host;     // a name, an address or a socket folder; empty: libpq's default
    int port = -1;        // -1: libpq's default
    std::string database; // empty: libpq's default
    std::string user;     // empty: libpq's default
    // Further libpq settings in the order given, then connect_timeout when none was.
    std::vector<std::pair<std::string, std::string>> options;

    bool operator==(const CentralAddress&) const = default;
};

// Seconds to wait for the connection when the URI does not say.
inline constexpr const char* kDefaultConnectTimeout = "5";

// Reads ARCHIVE= of the ini. Refuses a password (it belongs in ~/.pgpass or the file PGPASSFILE
// names, where libpq finds it), settings it does not know, and values that could break the
// connection string. The reason never repeats the URI, which may hold a password.
ArchiveResult ReadCentralUri(const std::string& uri, CentralAddress& address);

// "user@host:port/database" with the parts the address gives, for messages.
std::string DescribeCentral(const CentralAddress& address);

} // namespace valdex
