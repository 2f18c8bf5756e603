#pragma once

#include "central/central_config.h"
#include "central/health_service.h"
#include "platform/http_server.h"
#include "portal/portal_site.h"

namespace valdex {

// What the portal works with in the running program: connections to the central database kept
// open between requests, one request's at a time, each request's waits bounded by twice the
// statement time-out and ended at once by a termination request (stopFd); the health service's
// newest health; the system clock.
PortalParts CentralPortalParts(const CentralSettings& settings, const HealthService& service,
                               int stopFd);

// Routes the portal's paths to the site, each handled on one of the server's worker threads.
void RoutePortal(HttpServer& server, PortalSite& site);

} // namespace valdex
