#pragma once

#include "archive/central_session.h"
#include "central/portal_users.h"

#include <cstdint>
#include <string>
#include <vector>

namespace valdex {

// The choices of the Stores page: a period of local dates and the region and group it is
// narrowed to ("" for all).
struct LeagueChoice {
    std::string from; // "YYYY-MM-DD"
    std::string to;   // "YYYY-MM-DD", not before from
    std::string region;
    std::string group;
};

// One store's line of the league: its period against the same weekdays 52 weeks before, and how
// complete its days are by its calendar.
struct LeagueRow {
    std::string store;
    std::string region;
    std::string group;
    std::int64_t total = 0;
    std::int64_t previousTotal = 0;
    int openDays = 0;       // days the calendar has open
    int openHours = 0;      // their opening hours
    int closedDays = 0;     // days the calendar has closed, or weekdays without hours
    int incompleteDays = 0; // open days some unit's open hours are missing from
    int filledDays = 0;     // open days with an hour filled by the correction
    int missingHours = 0;   // open hours at least one unit has no row for
    int previousIncompleteDays = 0;
};

// The stores the account sees, narrowed by the choice, each with its line; one statement over
// the stores' day rollups, never the hours. Sorted by store name.
ArchiveResult ReadStoreLeague(CentralSession& session, const PortalUser& account,
                              const LeagueChoice& choice, std::vector<LeagueRow>& rows);

// The regions and groups of the stores the account sees, for the page's filters.
ArchiveResult ReadStorePlaces(CentralSession& session, const PortalUser& account,
                              std::vector<std::string>& regions, std::vector<std::string>& groups);

// The names of the stores the account sees, in the database's order.
ArchiveResult ReadSeenStores(CentralSession& session, const PortalUser& account,
                             std::vector<std::string>& stores);

// The account's stores as the statements' two values: whether every store is seen, and the
// array of the stores when not.
std::vector<std::string> ScopeValues(const PortalUser& account);

} // namespace valdex
