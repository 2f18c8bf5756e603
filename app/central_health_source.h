#pragma once

#include "central/central_config.h"
#include "central/health_service.h"

namespace valdex {

// The function the health service of `valdex-central serve` reads the chain's health with:
// one session with the central database per refresh, ended at once when stopFd (when not -1)
// becomes readable. A reason why the database could not be read goes to standard error when it
// differs from the last one, so a database that stays away fills no log; the health then has
// databaseUp false and no stores, and the service keeps serving the last one it read.
HealthService::Reader CentralHealthReader(const CentralSettings& settings, int stopFd);

} // namespace valdex
