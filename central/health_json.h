#pragma once

#include "chain_health.h"

#include <string>

namespace valdex {

// The health as the JSON of GET /api/health: times in UTC as RFC 3339 ("2026-12-17T10:00:00Z"),
// null where a time, a clock error, a closed day's reason or a unit's last result is unknown;
// strings mended to UTF-8 and escaped as RFC 8259 requires.
std::string HealthJson(const ChainHealth& health);

} // namespace valdex
