/*
 * Builds the Store page in its two views, the hours of one day and the days of a period, each as
 * HTML with a chart and as CSV. ReadStoreView turns the request's fields into a StoreView with
 * checked dates, and the writers take that view together with the figures read for it.
 * StoreAddress writes a view back into a link, so the switch, the day links and the download keep
 * the user's choice. The Day view first sorts the hours into slots, from which its summary, bars
 * and table rows all come.
 */
#include "store_page.h"

#include "archive/csv_lines.h"
#include "html_text.h"
#include "svg_chart.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <cstdio>
#include <map>

namespace valdex {
namespace {

constexpr int kHoursPerDay = 24;
constexpr const char* kPreviousColour = "#495057";
constexpr const char* kAverageColour = "#212529";

// Text that is not ten characters long gives an invalid date at once, so a short form or a date
// followed by a time is refused. Callers that take the date from a request must test isValid.
QDate DateOf(const std::string& text) {
    return text.size() == 10 ? QDate::fromString(QString::fromStdString(text), Qt::ISODate)
                             : QDate();
}

std::string Text(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

std::string TwoDigits(int hour) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%02d", hour);
    return text.data();
}

// One bar of the Day view: an hour's start (two for the repeated autumn hour), with each unit's
// row in it.
struct HourSlot {
    // The pointers refer to elements of StoreDay::hours, so the day must outlive its slots and its
    // hours must not change meanwhile. A unit without a row is absent from the map.
    int hour = 0;
    bool repeated = false; // the second of a repeated autumn hour
    std::map<char, const UnitHour*> units;
};

// The hours from 0 to 23 each get at least one slot, so the chart keeps its width when nothing was
// forwarded. An hour with two different starts gets two slots: if hour 2 was repeated, the day has
// 25. Rows without a start share the start 0 and thus one slot.
std::vector<HourSlot> HourSlots(const StoreDay& day) {
    std::vector<HourSlot> hourSlots;
    for (int hour = 0; hour < kHoursPerDay; ++hour) {
        // The map sorts by the instant the hour began, which puts the first pass of a repeated
        // hour before the second.
        std::map<std::int64_t, HourSlot> byStart;
        for (const UnitHour& row : day.hours) {
            if (row.hour == hour) {
                HourSlot& slot = byStart[row.start];
                slot.hour = hour;
                slot.units[row.unit] = &row;
            }
        }
        // An hour without rows still needs its slot; in opening hours it is what makes every door
        // count as missing.
        if (byStart.empty())
            hourSlots.push_back({hour, false, {}});
        bool first = true;
        for (auto& [start, slot] : byStart) {
            // The earliest start is the normal hour; a later one with the same local hour is the
            // repeat.
            slot.repeated = !first;
            first = false;
            hourSlots.push_back(std::move(slot));
        }
    }
    return hourSlots;
}

std::int64_t SlotTotal(const HourSlot& slot) {
    std::int64_t total = 0;
    for (const auto& [unit, row] : slot.units)
        total += row->count;
    return total;
}

// Compares how many units the store has with how many have a row in the slot: with three units and
// rows for a and c it gives 1. It does not look at the opening hours, so callers test those
// themselves.
int MissingUnits(const HourSlot& slot, const StoreDay& day) {
    return static_cast<int>(day.units.size()) - static_cast<int>(slot.units.size());
}

// An outage hatches the bar as a filled hour does, in keeping with the legend, which names both
// together.
bool SlotFilled(const HourSlot& slot) {
    for (const auto& [unit, row] : slot.units) {
        if (row->filled || row->outage)
            return true;
    }
    return false;
}

// The prime after the number tells the repeated hour from the first, as in 02 and 02′.
std::string SlotLabel(const HourSlot& slot) {
    return TwoDigits(slot.hour) + (slot.repeated ? "′" : "");
}

// The notes are plain text, joined by semicolons, and have to be escaped where they enter HTML.
// Missing doors are mentioned in opening hours alone, since a closed store need not report.
std::string SlotNotes(const HourSlot& slot, const StoreDay& day, bool open) {
    std::string notes;
    const auto add = [&notes](const std::string& note) {
        notes += (notes.empty() ? "" : "; ") + note;
    };
    if (slot.repeated)
        add("the hour repeated when the clocks went back");
    for (const auto& [unit, row] : slot.units) {
        if (row->filled)
            add(std::string(1, unit) + " filled by the correction");
        if (row->outage)
            add(std::string(1, unit) + " power outage");
    }
    const int missing = MissingUnits(slot, day);
    if (missing > 0 && open)
        add(std::to_string(missing) + (missing == 1 ? " door missing" : " doors missing"));
    return notes;
}

// Both links are built from copies of the current view. From a day, the Period link takes the four
// weeks that ReadStoreView set. The Period address carries no date, so the way back leads to the
// day ReadStoreView picks by default.
std::string ViewSwitch(const StoreView& view) {
    StoreView day = view;
    day.day = true;
    StoreView period = view;
    period.day = false;
    return "<nav class=\"views\" aria-label=\"Views\"><a href=\"" +
           HtmlText(StoreAddress("/store", day)) + "\"" +
           (view.day ? " aria-current=\"page\"" : "") + ">Day</a> <a href=\"" +
           HtmlText(StoreAddress("/store", period)) + "\"" +
           (view.day ? "" : " aria-current=\"page\"") + ">Period</a></nav>";
}

// Sending a GET form replaces the query of its address, so the store and the view travel as hidden
// fields. The neighbouring dates come from calendar arithmetic, which crosses the ends of months
// and years; view.date must be valid for this, as ReadStoreView ensures.
std::string DayForm(const StoreView& view) {
    StoreView before = view;
    StoreView after = view;
    before.date = Text(DateOf(view.date).addDays(-1));
    after.date = Text(DateOf(view.date).addDays(1));
    return "<form class=\"choices\" method=\"get\" action=\"/store\">"
           "<input type=\"hidden\" name=\"name\" value=\"" +
           HtmlText(view.store) +
           "\"><input type=\"hidden\" name=\"view\" value=\"day\">"
           "<label>Date <input type=\"date\" name=\"date\" value=\"" +
           HtmlText(view.date) +
           "\" required></label><button type=\"submit\">Show</button>"
           "<a href=\"" +
           HtmlText(StoreAddress("/store", before)) + "\">Day before</a><a href=\"" +
           HtmlText(StoreAddress("/store", after)) + "\">Day after</a></form>";
}

// The hidden view field is needed here because a request without it would open the Day view.
std::string PeriodForm(const StoreView& view) {
    return "<form class=\"choices\" method=\"get\" action=\"/store\">"
           "<input type=\"hidden\" name=\"name\" value=\"" +
           HtmlText(view.store) +
           "\"><input type=\"hidden\" name=\"view\" value=\"period\">"
           "<label>From <input type=\"date\" name=\"from\" value=\"" +
           HtmlText(view.period.from) +
           "\" required></label><label>To <input type=\"date\" name=\"to\" value=\"" +
           HtmlText(view.period.to) +
           "\" required></label><button type=\"submit\">Show</button>"
           "</form>";
}

// Uses the same view as the page, so the file covers the same store and dates.
std::string CsvLink(const StoreView& view) {
    return "<p><a href=\"" + HtmlText(StoreAddress("/store.csv", view)) +
           "\" download>Download these figures as CSV</a></p>";
}

std::string UnitHeadings(const std::vector<char>& units) {
    std::string html;
    for (const char unit : units)
        html += "<th scope=\"col\">Door " + std::string(1, unit) + "</th>";
    return html;
}

std::string DaySummary(const StoreDay& day, const std::vector<HourSlot>& hourSlots,
                       const PortalLocale& locale) {
    std::int64_t total = 0;
    int missing = 0;
    for (const HourSlot& slot : hourSlots) {
        total += SlotTotal(slot);
        // A repeated hour adds its visitors to the total but no missing doors, so the opening
        // hours are counted once. Two doors absent from one open hour make 2 door-hours.
        if (day.opening.openAt(slot.hour) && !slot.repeated)
            missing += MissingUnits(slot, day);
    }
    std::string html =
        "<p class=\"summary\">Visitors: <strong>" + locale.number(total) + "</strong> ";
    // The closed case must return first, since the texts below dereference the opening hours.
    // Visitors counted on a closed day are still shown.
    if (!day.opening.open())
        return html + "(closed" +
               (day.opening.closedReason.empty() ? "" : ": " + HtmlText(day.opening.closedReason)) +
               ")</p>";
    if (missing > 0)
        return html + "<span class=\"mark incomplete\">incomplete</span> " +
               locale.number(missing) + " door-hours of the opening hours " +
               TwoDigits(*day.opening.opens) + "–" + TwoDigits(*day.opening.closes) +
               " are missing</p>";
    return html + "<span class=\"mark complete\">complete</span> open " +
           TwoDigits(*day.opening.opens) + "–" + TwoDigits(*day.opening.closes) + "</p>";
}

} // namespace

// On false the reason holds a text for the user and the view may be partly filled. The store is
// checked for being named, not for existing or for being visible to the account.
bool ReadStoreView(const FormFields& fields, const std::string& today, StoreView& view,
                   std::string& reason) {
    view.store = fields.value("name");
    if (view.store.empty()) {
        reason = "no store chosen (name=)";
        return false;
    }
    const std::string kind = fields.value("view");
    if (!kind.empty() && kind != "day" && kind != "period") {
        reason = "\"view\" is \"day\" or \"period\"";
        return false;
    }
    // A missing view means the day, the default of the page.
    view.day = kind != "period";
    const std::string date = fields.value("date");
    // Without a date the day before today is chosen. The date is checked in the Period view too,
    // because the Day link there needs a valid one.
    const QDate chosen = date.empty() ? DateOf(today).addDays(-1) : DateOf(date);
    if (!chosen.isValid()) {
        reason = "\"date\" is not a date YYYY-MM-DD";
        return false;
    }
    // Written back from the parsed date, so links and forms carry the ISO form and not the raw
    // input.
    view.date = Text(chosen);
    if (view.day) {
        // The Period link needs a range, so the Day view prepares the 28 days that end on its
        // date, four of each weekday. For the 28th of a month that is the 1st to the 28th.
        view.period = {Text(chosen.addDays(-27)), view.date};
        return true;
    }
    return ReadPeriod(fields, today, view.period, reason);
}

// The store's name is encoded for a query, but the address is not escaped for HTML; the callers
// here pass it through HtmlText because its ampersands go into attributes.
std::string StoreAddress(const std::string& path, const StoreView& view) {
    const std::string address = path + "?name=" + QueryValue(view.store);
    if (view.day)
        return address + "&view=day&date=" + view.date;
    return address + "&view=period&from=" + view.period.from + "&to=" + view.period.to;
}

// The bars and the table rows are made in the same pass over the slots, so chart and table show
// the same figures. The table also gives without colour or hatching what the chart marks.
std::string StoreDayHtml(const StoreView& view, const StoreDay& day, const PortalLocale& locale) {
    const std::vector<HourSlot> hourSlots = HourSlots(day);
    ChartSpec chart;
    chart.title = "Visitors per hour, " + view.store + ", " + locale.date(view.date);
    chart.description = "One bar per hour of the day; opening hours have a grey band; hatched "
                        "bars hold hours filled by the correction, an outage or a door missing.";
    std::string rows;
    for (const HourSlot& slot : hourSlots) {
        const bool open = day.opening.openAt(slot.hour);
        const std::string notes = SlotNotes(slot, day, open);
        const std::int64_t total = SlotTotal(slot);
        ChartBar bar;
        bar.label = SlotLabel(slot);
        bar.value = static_cast<double>(total);
        bar.fill = "#1c7ed6";
        bar.shaded = open;
        // A missing door hatches the bar in opening hours alone, while a filled hour or an outage
        // does so at any time.
        bar.marked = SlotFilled(slot) || (open && MissingUnits(slot, day) > 0);
        bar.hover = bar.label + ":00 " + locale.number(total) + (notes.empty() ? "" : ", ") + notes;
        chart.bars.push_back(bar);
        rows += "<tr><th scope=\"row\">" + SlotLabel(slot) + ":00</th>";
        for (const char unit : day.units) {
            // A dash stands for an hour without a row and 0 for a counted hour without visitors;
            // the two must stay distinct.
            const auto found = slot.units.find(unit);
            rows += "<td class=\"number\">" +
                    (found == slot.units.end() ? std::string("–")
                                               : locale.number(found->second->count)) +
                    "</td>";
        }
        rows += "<td class=\"number\">" + locale.number(total) + "</td><td>" +
                (open ? "open" : "") + "</td><td>" + HtmlText(notes) + "</td></tr>";
    }
    chart.legend = {{"visitors", "#1c7ed6"},
                    {"filled, outage or a door missing", "hatched"},
                    {"opening hours", "#f1f3f5"}};
    return ViewSwitch(view) + DayForm(view) + DaySummary(day, hourSlots, locale) +
           SvgChart(chart, locale) + CsvLink(view) +
           "<div class=\"table\"><table><caption>Visitors per hour and door</caption><thead><tr>"
           "<th scope=\"col\">Hour</th>" +
           UnitHeadings(day.units) +
           "<th scope=\"col\">Total</th><th scope=\"col\">Opening</th><th scope=\"col\">Notes"
           "</th></tr></thead><tbody>" +
           rows + "</tbody></table></div>";
}

// Has one line per forwarded row. Missing hours get no line, unlike in the page's table, and
// nothing is summed.
std::string StoreDayCsv(const StoreView& view, const StoreDay& day) {
    std::string csv = "store,date,hour,start,unit,count,flags\r\n";
    std::string storeField;
    AppendCsvText(view.store, storeField);
    for (const UnitHour& row : day.hours) {
        csv += storeField + ',' + view.date + ',' + std::to_string(row.hour) + ',';
        // A start of 0 stands for a row without a known instant and leaves the field empty;
        // otherwise the epoch would appear as a date in 1970. The start is in UTC while the hour
        // column is local.
        if (row.start != 0)
            csv += QDateTime::fromSecsSinceEpoch(row.start, QTimeZone::utc())
                       .toString("yyyy-MM-ddTHH:mm:ss'Z'")
                       .toStdString();
        csv += ',' + std::string(1, row.unit) + ',' + std::to_string(row.count) + ',';
        // Both flags may apply; they are then separated by a space, which keeps them in one CSV
        // field.
        csv +=
            row.filled ? (row.outage ? "filled outage" : "filled") : (row.outage ? "outage" : "");
        csv += "\r\n";
    }
    return csv;
}

std::string StorePeriodHtml(const StoreView& view, const std::vector<PeriodDay>& days,
                            const PortalLocale& locale) {
    // The weekly averages of each ISO week's complete open days, drawn over every day of it.
    std::map<std::string, std::pair<std::int64_t, int>> weeks;
    // Names a week by its Monday: for a Wednesday, weekday 3, it goes back 1 - 3 = -2 days. Unlike
    // a week number, the key stays unique across the turn of a year.
    const auto weekOf = [](const PeriodDay& day) {
        return Text(DateOf(day.date).addDays(1 - day.weekday));
    };
    // The averages need a pass of their own before the drawing, since the first day of a week
    // already shows the average of the whole week. Days outside the period are not in the list, so
    // a week cut off at either end averages what is left of it.
    for (const PeriodDay& day : days) {
        if (day.complete()) {
            auto& [sum, count] = weeks[weekOf(day)];
            sum += day.total();
            ++count;
        }
    }
    ChartSpec chart;
    chart.title = "Visitors per day, " + view.store + ", " + locale.date(view.period.from) +
                  " to " + locale.date(view.period.to);
    chart.description = "One bar per day in its weekday's colour; hatched bars are days with "
                        "missing or filled hours; the dashed line is the same weekday 52 weeks "
                        "before, the solid line each week's average of its complete days.";
    ChartLine previous{"same weekday 52 weeks before", kPreviousColour, true, {}, {}, {}};
    ChartLine average{"weekly average of complete days", kAverageColour, false, {}, {}, {}};
    std::string rows;
    // The headings come from the first day's units. The period statement pairs the dates with the
    // same units in the same order, so the columns fit the later rows. Without days, front() must
    // not be called, hence the empty list.
    const std::vector<char> units = days.empty() ? std::vector<char>() : [&days] {
        std::vector<char> letters;
        for (const UnitDayFigures& unit : days.front().units)
            letters.push_back(unit.unit);
        return letters;
    }();
    for (const PeriodDay& day : days) {
        // A closed day fails complete() as well, so the opening is tested first to keep it from
        // being marked incomplete.
        const bool incomplete = day.opening.open() && !day.complete();
        ChartBar bar;
        bar.label =
            locale.weekday(day.weekday) + " " + DateOf(day.date).toString("d").toStdString();
        bar.value = static_cast<double>(day.total());
        bar.fill = WeekdayColour(day.weekday);
        bar.marked = incomplete || day.filled();
        bar.hover = locale.date(day.date) + " " + locale.number(day.total()) +
                    (incomplete ? ", incomplete" : "") + (day.filled() ? ", filled hours" : "");
        chart.bars.push_back(bar);
        previous.values.emplace_back(static_cast<double>(day.previousTotal));
        const auto week = weeks.find(weekOf(day));
        // A week without a complete day gets no value instead of 0, which would read as a week
        // without visitors. With complete days of 120, 150 and 90 the others of that week show 360
        // / 3 = 120 too. The sum is made a double first, so the division keeps its fraction.
        average.values.push_back(
            week == weeks.end() ? std::nullopt
                                : std::optional<double>(static_cast<double>(week->second.first) /
                                                        week->second.second));
        rows += "<tr><th scope=\"row\">" + locale.date(day.date) + "</th><td>" +
                locale.weekday(day.weekday) + "</td>";
        for (const UnitDayFigures& unit : day.units)
            rows += "<td class=\"number\">" + locale.number(unit.total) + "</td>";
        std::string state;
        if (!day.opening.open())
            state = "closed" + (day.opening.closedReason.empty()
                                    ? std::string()
                                    : ": " + HtmlText(day.opening.closedReason));
        else if (incomplete)
            state = "<strong class=\"incomplete\">incomplete (" +
                    locale.number(day.missingOpenHours()) + " door-hours missing)</strong>";
        else
            state = "complete";
        // Filled hours are added to the state instead of replacing it: a day can be complete just
        // because the correction filled its gaps.
        if (day.filled())
            state += ", <span class=\"filled\">hours filled by the correction</span>";
        rows += "<td class=\"number\">" + locale.number(day.total()) +
                "</td><td class=\"number\">" + locale.number(day.previousTotal) +
                (day.previousComplete ? "" : " <span class=\"mark incomplete\">incomplete</span>") +
                "</td><td>" + state + "</td></tr>";
    }
    // The lines are copied, as their names are used again for the legend below.
    chart.lines = {previous, average};
    for (int weekday = 1; weekday <= 7; ++weekday)
        chart.legend.push_back({locale.weekday(weekday), WeekdayColour(weekday)});
    chart.legend.push_back({"incomplete or filled", "hatched"});
    chart.legend.push_back({previous.name + " (dashed)", kPreviousColour});
    chart.legend.push_back({average.name, kAverageColour});
    return ViewSwitch(view) + PeriodForm(view) + SvgChart(chart, locale) + CsvLink(view) +
           "<div class=\"table\"><table><caption>Visitors per day and door</caption><thead><tr>"
           "<th scope=\"col\">Date</th><th scope=\"col\">Weekday</th>" +
           UnitHeadings(units) +
           "<th scope=\"col\">Total</th><th scope=\"col\">52 weeks before</th>"
           "<th scope=\"col\">Hours</th></tr></thead><tbody>" +
           rows + "</tbody></table></div>";
}

// Has one line per date and unit, so the calendar's columns repeat for each door. On a closed day
// opens and closes stay empty and the missing hours are 0. The closed reason is free text and goes
// through AppendCsvText, as the store's name does.
std::string StorePeriodCsv(const StoreView& view, const std::vector<PeriodDay>& days) {
    std::string csv = "store,date,weekday,opens,closes,closed_reason,unit,visitors,"
                      "missing_open_hours,filled\r\n";
    std::string storeField;
    AppendCsvText(view.store, storeField);
    for (const PeriodDay& day : days) {
        for (const UnitDayFigures& unit : day.units) {
            csv += storeField + ',' + day.date + ',' + std::to_string(day.weekday) + ',' +
                   (day.opening.opens ? std::to_string(*day.opening.opens) : "") + ',' +
                   (day.opening.closes ? std::to_string(*day.opening.closes) : "") + ',';
            AppendCsvText(day.opening.closedReason, csv);
            csv += ',' + std::string(1, unit.unit) + ',' + std::to_string(unit.total) + ',' +
                   std::to_string(unit.missingOpenHours) + ',' + (unit.filled ? "true" : "false") +
                   "\r\n";
        }
    }
    return csv;
}

} // namespace valdex
