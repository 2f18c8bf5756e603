#pragma once

#include "tests/support/postgres_server.h"

#include <string>
#include <vector>

namespace valdex::bench {

// Head office's pages under load: accounts for 20 users (15 head office, 5 with three stores
// each), valdex-central serving the chain, each page's statements explained once by the server
// (auto_explain), then the 20 users requesting the pages and their CSVs one after another for
// `seconds`, first a second apart as people reading them, then with no pause. Prints p50 and p99
// per page against its goal and the server's resident memory over each run; false when a request
// fails or a statement scans the hours or the unit days whole.
bool TimePortal(const test::PostgresServer& server, const std::string& folder,
                const std::vector<std::string>& stores, int seconds);

} // namespace valdex::bench
