/*
 * Shows the health of a chain's stores as a board in HTML and as CSV. Both take their stores from
 * SeenStores, which keeps those the account may see and puts the worst first, so page and file
 * agree in content and order. StateOf alone decides a store's state, and the sorting, the counts,
 * the row's class and the CSV column all follow from it. FiringRules likewise words the rules for
 * both.
 */
#include "health_board.h"

#include "archive/csv_lines.h"
#include "html_text.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <optional>

namespace valdex {
namespace {

struct StateName {
    StoreState state;
    const char* label;
    const char* name; // in CSV and as the row's class
};

// NameOf uses the state's value as the index, so the entries must stand in the order of
// StoreState: NeedsAttention is 1 and finds "attention". A new state needs its entry at the same
// place in both. Summary lists the counts in this order too.
constexpr std::array kStateNames{
    StateName{StoreState::Silent, "Silent", "silent"},
    StateName{StoreState::NeedsAttention, "Needs attention", "attention"},
    StateName{StoreState::ClosedToday, "Closed today", "closed"},
    StateName{StoreState::Fine, "Fine", "fine"},
};

const StateName& NameOf(StoreState state) {
    return kStateNames[static_cast<std::size_t>(state)];
}

// The pointers lead into health.stores, so the result is good only while health lives and its
// stores stay unchanged.
std::vector<const StoreHealthState*> SeenStores(const ChainHealth& health,
                                                const PortalUser& account) {
    std::vector<const StoreHealthState*> stores;
    for (const StoreHealthState& store : health.stores) {
        if (SeesStore(account, store.store))
            stores.push_back(&store);
    }
    // StoreState runs from worst to best, so the smaller value goes first. The stable sort keeps
    // the given order within a state: A fine, B silent, C fine becomes B, A, C.
    std::stable_sort(stores.begin(), stores.end(),
                     [](const auto* a, const auto* b) { return StateOf(*a) < StateOf(*b); });
    return stores;
}

// The newest hour of any unit, so one unit that lags does not show here while another keeps up.
// Units without an hour are passed over, and the result is empty when no unit has one.
std::optional<UnixTime> LastHour(const StoreHealthState& store) {
    std::optional<UnixTime> newest;
    for (const UnitHealthState& unit : store.units) {
        if (unit.lastHourStart && (!newest || *unit.lastHourStart > *newest))
            newest = unit.lastHourStart;
    }
    return newest;
}

// "silent_store", "b dead_sensor", ...: the store's rules, then each unit's with its letter.
std::vector<std::string> FiringRules(const StoreHealthState& store) {
    std::vector<std::string> rules;
    for (const HealthRule rule : store.firing)
        rules.emplace_back(HealthRuleName(rule));
    for (const UnitHealthState& unit : store.units) {
        for (const HealthRule rule : unit.firing)
            rules.push_back(std::string(1, unit.unit) + ' ' + HealthRuleName(rule));
    }
    return rules;
}

std::string Time(const std::optional<UnixTime>& instant, const PortalLocale& locale) {
    return instant ? locale.utcTime(*instant) : "never";
}

// No instant gives an empty CSV field, where the page says "never". The time is built in UTC,
// which is what makes the literal Z true: 0 gives 1970-01-01T00:00:00Z.
std::string Rfc3339(const std::optional<UnixTime>& instant) {
    if (!instant)
        return {};
    return QDateTime::fromSecsSinceEpoch(*instant, QTimeZone::utc())
        .toString("yyyy-MM-ddTHH:mm:ss'Z'")
        .toStdString();
}

// A state in which no store stands is still listed, with 0. The counts cover only the stores
// passed in, so they match the table below them.
std::string Summary(const std::vector<const StoreHealthState*>& stores,
                    const PortalLocale& locale) {
    std::string html = "<ul class=\"states\" aria-label=\"Stores by state\">";
    for (const StateName& name : kStateNames) {
        const auto count = std::count_if(stores.begin(), stores.end(), [&](const auto* store) {
            return StateOf(*store) == name.state;
        });
        html += "<li class=\"" + std::string(name.name) + "\"><strong>" + locale.number(count) +
                "</strong> " + name.label + "</li>";
    }
    return html + "</ul>";
}

std::string Rules(const StoreHealthState& store) {
    const std::vector<std::string> rules = FiringRules(store);
    if (rules.empty())
        return "none";
    std::string html = "<ul class=\"rules\">";
    for (const std::string& rule : rules)
        html += "<li>" + HtmlText(rule) + "</li>";
    return html + "</ul>";
}

std::string Row(const StoreHealthState& store, const PortalLocale& locale) {
    const StateName& state = NameOf(StateOf(store));
    std::string open = store.openNow ? "open" : "closed";
    // The reason for closing today replaces the open or closed wording, whatever openNow says.
    if (store.closedToday)
        open = "closed today: " + HtmlText(*store.closedToday);
    // The name is encoded twice for two readers: QueryValue for the address, then HtmlText for the
    // attribute that holds it.
    return "<tr class=\"" + std::string(state.name) + "\"><th scope=\"row\"><a href=\"" +
           HtmlText("/health/store?name=" + QueryValue(store.store)) + "\">" +
           HtmlText(store.store) + "</a></th><td>" + state.label + "</td><td>" + Rules(store) +
           "</td><td>" + Time(store.lastForwardAt, locale) + "</td><td>" +
           Time(LastHour(store), locale) + "</td><td>" + open + "</td></tr>";
}

} // namespace

// The order of the tests is the ranking. The silent-store rule is itself in store.firing, so it
// must be looked for before the general test, which would call the store NeedsAttention. Being
// closed today counts only when nothing fires: a closed store with a dead sensor still needs
// attention.
StoreState StateOf(const StoreHealthState& store) {
    if (std::find(store.firing.begin(), store.firing.end(), HealthRule::SilentStore) !=
        store.firing.end())
        return StoreState::Silent;
    const bool unitFires =
        std::any_of(store.units.begin(), store.units.end(),
                    [](const UnitHealthState& unit) { return !unit.firing.empty(); });
    if (!store.firing.empty() || unitFires)
        return StoreState::NeedsAttention;
    return store.closedToday ? StoreState::ClosedToday : StoreState::Fine;
}

std::string HealthBoardHtml(const ChainHealth& health, const PortalUser& account,
                            const PortalLocale& locale) {
    std::string html;
    // A failed read does not empty the board: the warning goes above the stores last read.
    if (!health.databaseUp)
        html += "<p class=\"problem\" role=\"alert\">The central database could not be read: " +
                HtmlText(health.problem.empty() ? "not read yet" : health.problem) +
                ". The stores below are as last read.</p>";
    html += "<p>As read from the central database at " + locale.utcTime(health.generatedAt) +
            ". <a href=\"/health.csv\" download>Download this table as CSV</a></p>";
    const std::vector<const StoreHealthState*> stores = SeenStores(health, account);
    html += Summary(stores, locale);
    // The counts, all 0 here, are already in the page when the table is left out.
    if (stores.empty())
        return html + "<p>No store to show.</p>";
    html += "<div class=\"table\"><table><caption>Every store, those that need attention first"
            "</caption><thead><tr><th scope=\"col\">Store</th><th scope=\"col\">State</th>"
            "<th scope=\"col\">Rules that fire</th><th scope=\"col\">Last forward</th>"
            "<th scope=\"col\">Last collected hour</th><th scope=\"col\">Now</th></tr>"
            "</thead><tbody>";
    for (const StoreHealthState* store : stores)
        html += Row(*store, locale);
    return html + "</tbody></table></div>";
}

std::string HealthBoardCsv(const ChainHealth& health, const PortalUser& account) {
    std::string csv = "store,state,open_now,closed_today,last_forward_at,last_hour_start,rules\r\n";
    for (const StoreHealthState* store : SeenStores(health, account)) {
        AppendCsvText(store->store, csv);
        csv += ',';
        csv += NameOf(StateOf(*store)).name;
        csv += store->openNow ? ",true," : ",false,";
        AppendCsvText(store->closedToday.value_or(""), csv);
        csv += ',' + Rfc3339(store->lastForwardAt) + ',' + Rfc3339(LastHour(*store)) + ',';
        // All rules share one field, parted by spaces, and a unit's rule has a space of its own.
        // In "silent_store b dead_sensor" the single letter belongs to the rule after it.
        std::string rules;
        for (const std::string& rule : FiringRules(*store))
            rules += (rules.empty() ? "" : " ") + rule;
        AppendCsvField(rules, csv);
        csv += "\r\n";
    }
    return csv;
}

} // namespace valdex
