/*
 * Reads the choices for the league table of stores, sorts its rows and writes them as HTML or CSV.
 * ReadLeagueView fills the LeagueView, and LeagueAddress writes the same fields back for the
 * heading and download links. LeagueHtml and LeagueCsv write the rows in the order they get them,
 * so SortLeague has to run first with the view's sort and direction. The table of sort names ties
 * the address, the headings and the first direction of each column together.
 */
#include "league_page.h"

#include "archive/csv_lines.h"
#include "html_text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace valdex {
namespace {

struct SortName {
    LeagueSort sort;
    const char* name;
    const char* heading;
    bool text; // sorted A to Z first; numbers largest first
};

// The order here is the order of the table's columns, and Row writes its cells in the same order,
// so a new or moved entry needs the same change there. NameOf also relies on Total being at index
// 3.
constexpr std::array kSortNames{
    SortName{LeagueSort::Store, "store", "Store", true},
    SortName{LeagueSort::Region, "region", "Region", true},
    SortName{LeagueSort::Group, "group", "Group", true},
    SortName{LeagueSort::Total, "total", "Visitors", false},
    SortName{LeagueSort::Change, "change", "Change on last year", false},
    SortName{LeagueSort::PerOpenHour, "per_hour", "Visitors per open hour", false},
    SortName{LeagueSort::Incomplete, "incomplete", "Days", false},
};

const SortName& NameOf(LeagueSort sort) {
    for (const SortName& name : kSortNames) {
        if (name.sort == sort)
            return name;
    }
    // Falls back to Total, the same column ReadLeagueView starts from.
    return kSortNames[3];
}

// The change in percent: 120 visitors after 100 give 20. With nothing to compare against there is
// no figure, which avoids a division by zero and keeps such a store from passing as unchanged.
std::optional<double> Change(const LeagueRow& row) {
    if (row.previousTotal <= 0)
        return std::nullopt;
    return static_cast<double>(row.total - row.previousTotal) * 100.0 /
           static_cast<double>(row.previousTotal);
}

std::optional<double> PerOpenHour(const LeagueRow& row) {
    if (row.openHours <= 0)
        return std::nullopt;
    return static_cast<double>(row.total) / row.openHours;
}

// Rows without a figure go last whichever the direction.
bool Before(const std::optional<double>& a, const std::optional<double>& b, bool descending) {
    // Decided before the direction is looked at. Two rows without a figure are equal, since
    // neither goes before the other, as a sort requires.
    if (!a || !b)
        return a.has_value() && !b.has_value();
    return descending ? *a > *b : *a < *b;
}

// Optional figures take the overload above, which wins over a template on an equal match. This one
// would rank an empty optional below every number and so put it first when ascending. Descending
// uses > and not a negated <, so that equal keys stay equal.
template <typename Key>
bool Before(const Key& a, const Key& b, bool descending) {
    return descending ? a > b : a < b;
}

bool RowBefore(const LeagueRow& a, const LeagueRow& b, LeagueSort sort, bool descending) {
    switch (sort) {
    case LeagueSort::Store:
        return Before(a.store, b.store, descending);
    case LeagueSort::Region:
        return Before(a.region, b.region, descending);
    case LeagueSort::Group:
        return Before(a.group, b.group, descending);
    case LeagueSort::Total:
        return Before(a.total, b.total, descending);
    case LeagueSort::Change:
        return Before(Change(a), Change(b), descending);
    case LeagueSort::PerOpenHour:
        return Before(PerOpenHour(a), PerOpenHour(b), descending);
    case LeagueSort::Incomplete:
        return Before(a.incompleteDays, b.incompleteDays, descending);
    }
    return false;
}

// The first option has an empty value, which stands for no restriction. When the chosen value is
// not in the list nothing is marked selected, and the browser shows that first option.
std::string Options(const char* allLabel, const std::vector<std::string>& values,
                    const std::string& chosen) {
    std::string html = "<option value=\"\">" + std::string(allLabel) + "</option>";
    for (const std::string& value : values) {
        html += "<option value=\"" + HtmlText(value) + "\"";
        if (value == chosen)
            html += " selected";
        html += ">" + HtmlText(value) + "</option>";
    }
    return html;
}

// Submitting a GET form replaces the whole query, so the sort and direction travel as hidden
// fields; without them a new region or period would reset the order.
std::string ChoiceForm(const LeagueView& view, const std::vector<std::string>& regions,
                       const std::vector<std::string>& groups) {
    const LeagueChoice& choice = view.choice;
    return "<form class=\"choices\" method=\"get\" action=\"/stores\">"
           "<label>From <input type=\"date\" name=\"from\" value=\"" +
           HtmlText(choice.from) +
           "\" required></label>"
           "<label>To <input type=\"date\" name=\"to\" value=\"" +
           HtmlText(choice.to) +
           "\" required></label>"
           "<label>Region <select name=\"region\">" +
           Options("All regions", regions, choice.region) +
           "</select></label>"
           "<label>Group <select name=\"group\">" +
           Options("All groups", groups, choice.group) +
           "</select></label>"
           "<input type=\"hidden\" name=\"sort\" value=\"" +
           NameOf(view.sort).name + "\"><input type=\"hidden\" name=\"dir\" value=\"" +
           (view.descending ? "desc" : "asc") + "\"><button type=\"submit\">Show</button></form>";
}

// The link holds the view that a click leads to, not the present one; only the sort and direction
// differ, so the period and filters are kept.
std::string Heading(const LeagueView& view, const SortName& column) {
    LeagueView sorted = view;
    sorted.sort = column.sort;
    // The current column flips its direction. Another column starts with its natural one: Store at
    // A to Z, Visitors at the largest.
    sorted.descending = view.sort == column.sort ? !view.descending : !column.text;
    std::string html = "<th scope=\"col\"";
    if (view.sort == column.sort)
        html += view.descending ? " aria-sort=\"descending\"" : " aria-sort=\"ascending\"";
    return html + "><a href=\"" + HtmlText(LeagueAddress("/stores", sorted)) + "\">" +
           column.heading + "</a></th>";
}

// What the store's days were, so that no total passes for a whole one when it is not.
std::string Days(const LeagueRow& row, const PortalLocale& locale) {
    std::string html = locale.number(row.openDays) + " open";
    if (row.closedDays > 0)
        html += ", " + locale.number(row.closedDays) + " closed";
    if (row.incompleteDays > 0)
        html += ", <strong class=\"incomplete\">" + locale.number(row.incompleteDays) +
                " incomplete (" + locale.number(row.missingHours) + " open hours missing)</strong>";
    if (row.filledDays > 0)
        html += ", <span class=\"filled\">" + locale.number(row.filledDays) +
                " with hours filled by the correction</span>";
    return html;
}

// A store with no open day and none incomplete gets neither mark, since there was nothing to
// complete. Filled days play no part here; Days reports them.
std::string Total(const LeagueRow& row, const PortalLocale& locale) {
    std::string html = locale.number(row.total);
    if (row.incompleteDays > 0)
        html += " <span class=\"mark incomplete\" title=\"some open hours are missing\">"
                "incomplete</span>";
    else if (row.openDays > 0)
        html += " <span class=\"mark complete\">complete</span>";
    return html;
}

std::string ChangeCell(const LeagueRow& row, const PortalLocale& locale) {
    const std::optional<double> change = Change(row);
    if (!change)
        return "<span aria-label=\"no figure a year before\">–</span>";
    std::string html = locale.change(*change);
    // The percentage is still shown when last year lacks hours, but with a warning, because its
    // base is then not a whole total.
    if (row.previousIncompleteDays > 0)
        html += " <span class=\"mark incomplete\">last year incomplete</span>";
    return html;
}

std::string Row(const LeagueRow& row, const LeagueView& view, const PortalLocale& locale) {
    const std::optional<double> perHour = PerOpenHour(row);
    // Carries the period along, so the store's page opens on the dates whose total was clicked.
    const std::string store = "/store?name=" + QueryValue(row.store) +
                              "&view=period&from=" + view.choice.from + "&to=" + view.choice.to;
    return "<tr><th scope=\"row\"><a href=\"" + HtmlText(store) + "\">" + HtmlText(row.store) +
           "</a></th><td>" + HtmlText(row.region) + "</td><td>" + HtmlText(row.group) +
           "</td><td class=\"number\">" + Total(row, locale) + "</td><td class=\"number\">" +
           ChangeCell(row, locale) + "</td><td class=\"number\">" +
           (perHour ? locale.decimal(*perHour, 1) : "–") + "</td><td>" + Days(row, locale) +
           "</td></tr>";
}

// Plain digits without the grouping that locale.number may add, so that the CSV reads the same in
// every language.
void AppendNumberField(std::int64_t number, std::string& out) {
    out += std::to_string(number);
}

} // namespace

// On a bad period the view is left as it was, with the reason set by ReadPeriod. An unknown sort
// is not an error and falls back to Total.
bool ReadLeagueView(const FormFields& fields, const std::string& today, LeagueView& view,
                    std::string& reason) {
    Period period;
    if (!ReadPeriod(fields, today, period, reason))
        return false;
    view.choice = {period.from, period.to, fields.value("region"), fields.value("group")};
    view.sort = LeagueSort::Total;
    const std::string sort = fields.value("sort");
    for (const SortName& name : kSortNames) {
        if (sort == name.name)
            view.sort = name.sort;
    }
    const std::string direction = fields.value("dir");
    // Without a direction the column's natural one applies, so sort=store alone gives A to Z. Any
    // value other than "asc" means descending.
    view.descending = direction.empty() ? !NameOf(view.sort).text : direction != "asc";
    return true;
}

// Stable, so rows with equal keys, or both without a figure, keep the order they came in.
void SortLeague(std::vector<LeagueRow>& rows, LeagueSort sort, bool descending) {
    std::stable_sort(rows.begin(), rows.end(),
                     [sort, descending](const LeagueRow& a, const LeagueRow& b) {
                         return RowBefore(a, b, sort, descending);
                     });
}

// An empty region or group is left out, and ReadLeagueView gets "" back for a field that is not
// there, so the round trip loses nothing.
std::string LeagueAddress(const std::string& path, const LeagueView& view) {
    std::string address = path + "?from=" + view.choice.from + "&to=" + view.choice.to;
    if (!view.choice.region.empty())
        address += "&region=" + QueryValue(view.choice.region);
    if (!view.choice.group.empty())
        address += "&group=" + QueryValue(view.choice.group);
    return address + "&sort=" + NameOf(view.sort).name +
           "&dir=" + (view.descending ? "desc" : "asc");
}

std::string LeagueHtml(const LeagueView& view, const std::vector<LeagueRow>& rows,
                       const std::vector<std::string>& regions,
                       const std::vector<std::string>& groups, const PortalLocale& locale) {
    std::string html = ChoiceForm(view, regions, groups);
    html += "<p><a href=\"" + HtmlText(LeagueAddress("/stores.csv", view)) +
            "\" download>Download this table as CSV</a></p>";
    // The form is already in the page, so an empty result can be widened from there.
    if (rows.empty())
        return html + "<p>No store to show for these choices.</p>";
    html += "<div class=\"table\"><table><caption>Visitors from " + locale.date(view.choice.from) +
            " to " + locale.date(view.choice.to) +
            ", against the same weekdays 52 weeks before</caption><thead><tr>";
    for (const SortName& column : kSortNames)
        html += Heading(view, column);
    html += "</tr></thead><tbody>";
    for (const LeagueRow& row : rows)
        html += Row(row, view, locale);
    return html + "</tbody></table></div>";
}

// Holds the figures behind the page's percentage and its visitors per open hour, not those two
// themselves. The period is repeated in each row, so a row still makes sense apart from the
// others.
std::string LeagueCsv(const LeagueView& view, const std::vector<LeagueRow>& rows) {
    std::string csv = "store,region,group,from,to,visitors,visitors_year_before,open_days,"
                      "open_hours,closed_days,incomplete_days,missing_open_hours,filled_days,"
                      "incomplete_days_year_before\r\n";
    for (const LeagueRow& row : rows) {
        AppendCsvText(row.store, csv);
        csv += ',';
        AppendCsvText(row.region, csv);
        csv += ',';
        AppendCsvText(row.group, csv);
        csv += ',' + view.choice.from + ',' + view.choice.to + ',';
        // The order must match the header above. The smaller counts are widened because the list
        // needs a single type.
        for (const std::int64_t number :
             {row.total, row.previousTotal, std::int64_t{row.openDays}, std::int64_t{row.openHours},
              std::int64_t{row.closedDays}, std::int64_t{row.incompleteDays},
              std::int64_t{row.missingHours}, std::int64_t{row.filledDays}}) {
            AppendNumberField(number, csv);
            csv += ',';
        }
        // Written apart from the loop because no comma may follow the last field.
        AppendNumberField(row.previousIncompleteDays, csv);
        csv += "\r\n";
    }
    return csv;
}

} // namespace valdex
