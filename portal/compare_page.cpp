/*
 * Turns the Compare page's address into a choice of stores and a period, and turns those stores'
 * days into a page or a CSV file. ReadCompareView fills the CompareView. CompareHtml then writes
 * the form, the chart, the CSV link and the table from that view and the days handed to it.
 * CompareAddress writes the same fields that ReadCompareView reads, so a link leads back to the
 * same choice.
 */
#include "compare_page.h"

#include "archive/csv_lines.h"
#include "html_text.h"
#include "svg_chart.h"

#include <QDate>
#include <algorithm>

namespace valdex {
namespace {

// The first series colours are the period chart's comparison and average lines.
constexpr std::size_t kFirstStoreColour = 2;

// A closed day is not incomplete for lacking hours, but a day with filled hours is, whether the
// store was open or closed.
bool Incomplete(const PeriodDay& day) {
    return (day.opening.open() && !day.complete()) || day.filled();
}

// The browser sends each selected option as its own store field, which ReadCompareView gathers
// with values(). A chosen store that is not choosable gets no option, so the next submit drops it.
std::string StoreChoices(const CompareView& view, const std::vector<std::string>& choosable) {
    std::string html = "<label>Stores (up to 8) <select name=\"store\" multiple size=\"8\">";
    for (const std::string& store : choosable) {
        const bool chosen =
            std::find(view.stores.begin(), view.stores.end(), store) != view.stores.end();
        html += "<option value=\"" + HtmlText(store) + "\"" + (chosen ? " selected" : "") + ">" +
                HtmlText(store) + "</option>";
    }
    return html + "</select></label>";
}

std::string Form(const CompareView& view, const std::vector<std::string>& choosable) {
    return "<form class=\"choices\" method=\"get\" action=\"/compare\">" +
           StoreChoices(view, choosable) +
           "<label>From <input type=\"date\" name=\"from\" value=\"" + HtmlText(view.period.from) +
           "\" required></label><label>To <input type=\"date\" name=\"to\" value=\"" +
           HtmlText(view.period.to) +
           "\" required></label><button type=\"submit\">Compare</button>"
           "</form>";
}

// Needs at least one store, because the rows are built from the first one's days; CompareHtml
// returns before this call when there is none.
std::string Table(const std::vector<ComparedStore>& compared, const PortalLocale& locale) {
    std::string html = "<div class=\"table\"><table><caption>Visitors per day</caption><thead>"
                       "<tr><th scope=\"col\">Date</th><th scope=\"col\">Weekday</th>";
    for (const ComparedStore& store : compared)
        html += "<th scope=\"col\">" + HtmlText(store.store) + "</th>";
    html += "</tr></thead><tbody>";
    // Days are matched by position and not by date, so every store must bring the same dates in
    // the same order.
    const std::vector<PeriodDay>& dates = compared.front().days;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        html += "<tr><th scope=\"row\">" + locale.date(dates[i].date) + "</th><td>" +
                locale.weekday(dates[i].weekday) + "</td>";
        for (const ComparedStore& store : compared) {
            // A store with fewer days than the first gets a dash here instead of a read past its
            // end.
            if (i >= store.days.size()) {
                html += "<td class=\"number\">–</td>";
                continue;
            }
            // Closed is tested before incomplete, so a closed day with filled hours reads "closed"
            // here while the chart still rings it.
            const PeriodDay& day = store.days[i];
            std::string cell = locale.number(day.total());
            if (!day.opening.open())
                cell += " <span class=\"mark\">closed</span>";
            else if (Incomplete(day))
                cell += " <span class=\"mark incomplete\">incomplete</span>";
            html += "<td class=\"number\">" + cell + "</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table></div>";
}

} // namespace

bool ReadCompareView(const FormFields& fields, const std::string& today, CompareView& view,
                     std::string& reason) {
    // The view may hold an earlier choice, whose stores would otherwise count towards the limit.
    view.stores.clear();
    for (const std::string& store : fields.values("store")) {
        if (!store.empty() &&
            std::find(view.stores.begin(), view.stores.end(), store) == view.stores.end())
            view.stores.push_back(store);
    }
    // Counted after empty names and duplicates are dropped: nine store fields with one name given
    // twice leave 8 and pass. Nine different names are refused, not cut to 8, and the view then
    // keeps them with its period unread.
    if (view.stores.size() > kMostComparedStores) {
        reason = "at most " + std::to_string(kMostComparedStores) + " stores can be compared";
        return false;
    }
    return ReadPeriod(fields, today, view.period, reason);
}

// Store names are percent-encoded, so "A&B" becomes store=A%26B and stays one field. The result is
// a plain address, which needs HtmlText before it goes into an attribute.
std::string CompareAddress(const std::string& path, const CompareView& view) {
    std::string address = path + "?from=" + view.period.from + "&to=" + view.period.to;
    for (const std::string& store : view.stores)
        address += "&store=" + QueryValue(store);
    return address;
}

std::string CompareHtml(const CompareView& view, const std::vector<std::string>& choosable,
                        const std::vector<ComparedStore>& compared, const PortalLocale& locale) {
    std::string html = Form(view, choosable);
    // Also keeps Table from taking the first of no stores.
    if (compared.empty())
        return html + "<p>Choose the stores to compare.</p>";
    ChartSpec chart;
    chart.title = "Visitors per day from " + locale.date(view.period.from) + " to " +
                  locale.date(view.period.to);
    chart.description = "One line per store over the same dates, so that the weekdays line up; "
                        "a ring marks a day with missing or filled hours.";
    for (std::size_t i = 0; i < compared.size(); ++i) {
        // The offset skips the two colours of the period chart: the first store gets colour 2, the
        // third colour 4.
        ChartLine line{compared[i].store, SeriesColour(kFirstStoreColour + i), false, {}, {}, {}};
        for (const PeriodDay& day : compared[i].days) {
            line.values.emplace_back(static_cast<double>(day.total()));
            line.marked.push_back(Incomplete(day));
            // Values, marks and labels grow together, one of each per day, so an index means the
            // same day in all three. The label is the weekday and the day of the month without a
            // leading zero: 2024-03-05 ends in "5".
            line.labels.push_back(locale.weekday(day.weekday) + " " +
                                  QDate::fromString(QString::fromStdString(day.date), Qt::ISODate)
                                      .toString("d")
                                      .toStdString());
        }
        // The legend reads the stroke before the line is moved into the chart.
        chart.legend.push_back({compared[i].store, line.stroke});
        chart.lines.push_back(std::move(line));
    }
    chart.legend.push_back({"ring: missing or filled hours", "hatched"});
    return html + SvgChart(chart, locale) + "<p><a href=\"" +
           HtmlText(CompareAddress("/compare.csv", view)) +
           "\" download>Download these figures as CSV</a></p>" + Table(compared, locale);
}

// One row per store and day, not a column per store as in the page's table. Open, complete and
// filled stay separate columns, so a reader can tell apart what the page joins in one "incomplete"
// mark.
std::string CompareCsv(const std::vector<ComparedStore>& compared) {
    std::string csv = "store,date,weekday,open,visitors,complete,missing_open_hours,filled\r\n";
    for (const ComparedStore& store : compared) {
        std::string storeField;
        AppendCsvText(store.store, storeField);
        for (const PeriodDay& day : store.days)
            csv += storeField + ',' + day.date + ',' + std::to_string(day.weekday) + ',' +
                   (day.opening.open() ? "true" : "false") + ',' + std::to_string(day.total()) +
                   ',' + (day.complete() ? "true" : "false") + ',' +
                   std::to_string(day.missingOpenHours()) + ',' +
                   (day.filled() ? "true" : "false") + "\r\n";
    }
    return csv;
}

} // namespace valdex
