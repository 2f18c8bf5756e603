#pragma once

#include "form_fields.h"
#include "period_choice.h"
#include "portal_locale.h"
#include "store_league.h"

#include <string>
#include <vector>

namespace valdex {

// The columns the league can be sorted by, as the address names them.
enum class LeagueSort { Store, Region, Group, Total, Change, PerOpenHour, Incomplete };

// What the Stores page's address chooses: the period, the filters and the order.
struct LeagueView {
    LeagueChoice choice;
    LeagueSort sort = LeagueSort::Total;
    bool descending = true;
};

// The view from the address's fields (period as ReadPeriod reads it; region, group, sort, dir);
// an unknown sort is the total, descending. False and the reason for a bad period.
bool ReadLeagueView(const FormFields& fields, const std::string& today, LeagueView& view,
                    std::string& reason);

void SortLeague(std::vector<LeagueRow>& rows, LeagueSort sort, bool descending);

// The page's content: the filter form, the table with its sort links and completeness marks,
// the link to its CSV.
std::string LeagueHtml(const LeagueView& view, const std::vector<LeagueRow>& rows,
                       const std::vector<std::string>& regions,
                       const std::vector<std::string>& groups, const PortalLocale& locale);

// The table as CSV, numbers as plain digits.
std::string LeagueCsv(const LeagueView& view, const std::vector<LeagueRow>& rows);

// The address of the view's page ("/stores?...") or of its CSV ("/stores.csv?...").
std::string LeagueAddress(const std::string& path, const LeagueView& view);

} // namespace valdex
