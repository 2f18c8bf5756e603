/*
 * Turns calendar options given as text into checked values, stores them, and reads a store's
 * calendar back as printable lines. ReadWeekdayHours parses one option value; ApplyCalendarChange
 * takes a whole CalendarChange, runs CheckChange on it without touching the database, then runs
 * WriteChange inside RunInTransaction. ShowCalendar queries the store, its weekdays and its closed
 * days in turn. Writing and showing share one convention for a weekday: a row with hours is open,
 * a row with NULL hours is closed, and no row means the store's default hours.
 */
#include "store_calendar.h"

#include "archive/central_values.h"
#include "known_store.h"
#include "platform/civil_time.h"

#include <array>
#include <charconv>
#include <set>

namespace valdex {
namespace {

// The order carries meaning: ISO weekday n sits at index n - 1, and both ReadWeekday and
// WeekdayText count on it.
constexpr std::array<std::string_view, 7> kWeekdayNames{"mon", "tue", "wed", "thu",
                                                        "fri", "sat", "sun"};
constexpr int kSecondsPerDay = 86400;
// The closed days `show` prints reach back this far.
constexpr int kShownPastDays = 30;

// Closing a day that is already closed replaces its reason instead of failing on the duplicate.
constexpr const char* kCloseDay =
    "INSERT INTO valdex_closed_days(store, date, reason) VALUES($1, $2, $3)"
    " ON CONFLICT(store, date) DO UPDATE SET reason = excluded.reason";
// A day that was not closed matches no row, which SQL does not treat as an error, so reopening it
// changes nothing.
constexpr const char* kReopenDay = "DELETE FROM valdex_closed_days WHERE store = $1 AND date = $2";
// Closed every week: opens and closes NULL, given as empty values.
constexpr const char* kSetWeekday =
    "INSERT INTO valdex_opening_hours(store, weekday, opens, closes)"
    " VALUES($1, $2, NULLIF($3, '')::smallint, NULLIF($4, '')::smallint)"
    " ON CONFLICT(store, weekday) DO UPDATE SET opens = excluded.opens, closes = excluded.closes";
// Dropping the row is what restores the default: the left join in kShowWeekdays then finds no
// hours of the weekday's own.
constexpr const char* kDefaultWeekday =
    "DELETE FROM valdex_opening_hours WHERE store = $1 AND weekday = $2";

constexpr const char* kShowStore =
    "SELECT time_zone, default_opens, default_closes FROM valdex_stores WHERE store = $1";
// Every weekday, with its own hours where the calendar gives them: "own" is t for those.
constexpr const char* kShowWeekdays =
    "SELECT d.weekday, o.weekday IS NOT NULL, o.opens, o.closes"
    " FROM generate_series(1, 7) AS d(weekday) LEFT JOIN valdex_opening_hours o"
    " ON o.store = $1 AND o.weekday = d.weekday ORDER BY d.weekday";
// Today is taken in the store's own time zone, not the server's. With $2 = 30 and today
// 2024-03-31, the earliest day listed is 2024-03-01; there is no upper limit, so future closed
// days are listed too.
constexpr const char* kShowClosedDays =
    "SELECT c.date, c.reason FROM valdex_closed_days c JOIN valdex_stores s USING(store)"
    " WHERE c.store = $1 AND c.date >= (now() AT TIME ZONE s.time_zone)::date - $2::integer"
    " ORDER BY c.date";

// The cast to unsigned matters where char is signed: bytes of UTF-8 letters from 0x80 up would
// otherwise be negative, compare below 0x20 and be refused as control characters.
bool HasLineBreakOrControl(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// Takes one or two characters that must be read whole: "8" and "08" both give 8, "8h" fails. The
// range is not judged here; "99" and "-5" pass and are left to CheckWeekdayHours.
bool ReadHour(std::string_view text, int& hour) {
    if (text.empty() || text.size() > 2)
        return false;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), hour);
    return error == std::errc() && stop == text.data() + text.size();
}

// An hour as the server gives it, "8", shown in two digits, "08".
std::string HourText(const std::string& hour) {
    return (hour.size() == 1 ? "0" : "") + hour;
}

// A number outside 1-7 would index past the names, so it is given back as digits.
std::string WeekdayText(int weekday) {
    return 1 <= weekday && weekday <= 7 ? std::string(kWeekdayNames[weekday - 1])
                                        : std::to_string(weekday);
}

// Hours cannot run past midnight: 22-06 is refused because opens must be below closes, while 0-24
// is a whole open day. For Closed and Default the two hours are ignored.
ArchiveResult CheckWeekdayHours(const WeekdayHours& hours) {
    if (hours.weekday < 1 || hours.weekday > 7)
        return {false, "weekday " + std::to_string(hours.weekday) +
                           " is not one of 1 (Monday) to 7 (Sunday)"};
    if (hours.kind == WeekdayHoursKind::Hours &&
        !(0 <= hours.opens && hours.opens < hours.closes && hours.closes <= 24))
        return {false, WeekdayText(hours.weekday) + ": the hours " + std::to_string(hours.opens) +
                           "-" + std::to_string(hours.closes) +
                           " are not whole hours 0 <= opens < closes <= 24"};
    return {};
}

// Everything that needs no database, so that a refused change has written nothing.
ArchiveResult CheckChange(const CalendarChange& change) {
    // Kept only to compare with the reopened days. A date closed twice in one change is accepted,
    // and the later reason wins through the upsert.
    std::set<std::string> closed;
    for (const ClosedDay& day : change.closedDays) {
        if (!IsCalendarDate(day.date))
            return {false, "the date \"" + day.date + "\" is not a date YYYY-MM-DD"};
        if (day.reason.empty() || HasLineBreakOrControl(day.reason))
            return {false, "the closed day " + day.date +
                               " needs a reason of one line without control characters"};
        closed.insert(day.date);
    }
    for (const std::string& date : change.reopenedDays) {
        if (!IsCalendarDate(date))
            return {false, "the date \"" + date + "\" is not a date YYYY-MM-DD"};
        // WriteChange closes days before it reopens them, so a date in both lists would end up
        // open whatever the caller meant.
        if (closed.count(date) != 0)
            return {false, "the date " + date + " is both closed and opened"};
    }
    std::set<int> weekdays;
    for (const WeekdayHours& hours : change.weekdayHours) {
        if (ArchiveResult checked = CheckWeekdayHours(hours); !checked.ok)
            return checked;
        // insert reports false for a weekday already in the set; without this, the last setting
        // would silently overwrite the earlier one.
        if (!weekdays.insert(hours.weekday).second)
            return {false, WeekdayText(hours.weekday) + " is given more than once"};
    }
    return {};
}

ArchiveResult WriteWeekday(CentralSession& session, const std::string& store,
                           const WeekdayHours& hours) {
    const std::string weekday = std::to_string(hours.weekday);
    switch (hours.kind) {
    case WeekdayHoursKind::Hours:
        return session.run(kSetWeekday, {store, weekday, std::to_string(hours.opens),
                                         std::to_string(hours.closes)});
    case WeekdayHoursKind::Closed:
        // kSetWeekday turns the two empty strings into NULL, the stored form of a closed weekday.
        return session.run(kSetWeekday, {store, weekday, "", ""});
    case WeekdayHoursKind::Default:
        return session.run(kDefaultWeekday, {store, weekday});
    }
    return {false, "unknown kind of weekday hours"};
}

// Each step runs only while the result is still ok, so the first failure skips all later writes
// and is the one returned to RunInTransaction.
ArchiveResult WriteChange(CentralSession& session, const CalendarChange& change) {
    ArchiveResult result = CheckStoreKnown(session, change.store);
    for (const ClosedDay& day : change.closedDays) {
        if (result.ok)
            result = session.run(kCloseDay, {change.store, day.date, day.reason});
    }
    for (const std::string& date : change.reopenedDays) {
        if (result.ok)
            result = session.run(kReopenDay, {change.store, date});
    }
    for (const WeekdayHours& hours : change.weekdayHours) {
        if (result.ok)
            result = WriteWeekday(session, change.store, hours);
    }
    return result;
}

} // namespace

// Converts the date to a day count and back. A day its month lacks, such as 30 February, comes
// back as a day in March, so month and day no longer match.
bool IsCalendarDate(const std::string& text) {
    const std::optional<CivilDate> date = ReadIsoDate(text);
    if (!date)
        return false;
    const NaiveFields back = ToNaiveFields(DaysFromCivil(date->year, date->month, date->day) *
                                           static_cast<CalTime>(kSecondsPerDay));
    return back.month == date->month && back.day == date->day;
}

// Matches exactly: "Mon" and "01" are refused. ShowCalendar also uses it to read the weekday
// numbers the database returns.
std::optional<int> ReadWeekday(std::string_view text) {
    for (std::size_t i = 0; i < kWeekdayNames.size(); ++i) {
        if (text == kWeekdayNames[i] || text == std::to_string(i + 1))
            return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

// Once the weekday is read, hours is overwritten even if the rest fails, so callers may use it
// only when the result is ok.
ArchiveResult ReadWeekdayHours(std::string_view text, WeekdayHours& hours) {
    const std::string shown(text);
    const std::size_t equals = text.find('=');
    const std::optional<int> weekday =
        equals == std::string_view::npos ? std::nullopt : ReadWeekday(text.substr(0, equals));
    if (!weekday)
        return {false, "--hours \"" + shown +
                           "\": give WEEKDAY=HH-HH, WEEKDAY=closed or WEEKDAY=default, the weekday"
                           " mon tue wed thu fri sat sun or 1-7"};
    const std::string_view value = text.substr(equals + 1);
    hours = WeekdayHours{*weekday, WeekdayHoursKind::Hours, 0, 0};
    if (value == "closed") {
        hours.kind = WeekdayHoursKind::Closed;
        return {};
    }
    if (value == "default") {
        hours.kind = WeekdayHoursKind::Default;
        return {};
    }
    // Splits at the first dash: "fri=08-20" gives 8 and 20, while "fri=08-20-22" leaves "20-22",
    // too long for ReadHour.
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos || !ReadHour(value.substr(0, dash), hours.opens) ||
        !ReadHour(value.substr(dash + 1), hours.closes))
        return {false, "--hours \"" + shown + "\": give the hours as HH-HH, e.g. 08-20"};
    return CheckWeekdayHours(hours);
}

ArchiveResult ApplyCalendarChange(CentralSession& session, const CalendarChange& change) {
    const std::string what = "cannot change the calendar of \"" + change.store + "\": ";
    if (const ArchiveResult checked = CheckChange(change); !checked.ok)
        return {false, what + checked.reason};
    const ArchiveResult result =
        RunInTransaction(session, [&session, &change] { return WriteChange(session, change); });
    if (!result.ok)
        return {false, session.where() + ": " + what + result.reason};
    return {};
}

// The lines are cleared first and filled as the queries go, so a failure partway can leave some of
// them behind.
ArchiveResult ShowCalendar(CentralSession& session, const std::string& store,
                           std::vector<std::string>& lines) {
    lines.clear();
    const std::string what = session.where() + ": cannot read the calendar of \"" + store + "\": ";
    std::vector<SqlRow> rows;
    ArchiveResult result = session.run(kShowStore, {store}, &rows);
    if (!result.ok)
        return {false, what + result.reason};
    // An unknown store is no SQL error, only an empty result, so it needs its own message.
    if (rows.empty() || rows[0].size() != 3)
        return {false, what + "no store named \"" + store + "\"; stores appear once they forward"};
    const std::string defaultHours = HourText(rows[0][1]) + "-" + HourText(rows[0][2]);
    lines.push_back(store + " (" + rows[0][0] + "), default hours " + defaultHours);

    result = session.run(kShowWeekdays, {store}, &rows);
    if (!result.ok)
        return {false, what + result.reason};
    for (const SqlRow& row : rows) {
        const std::optional<int> weekday = row.size() == 4 ? ReadWeekday(row[0]) : std::nullopt;
        if (!weekday)
            return {false, what + "the server gave back rows of another shape"};
        const std::string day = WeekdayText(*weekday);
        // PostgreSQL writes a true boolean as "t". A row of "5", "t", "8", "20" prints as "fri
        // 08-20"; an empty opening hour is NULL, meaning closed.
        if (row[1] != "t")
            lines.push_back(std::string(day).append(" ").append(defaultHours).append(" (default)"));
        else if (row[2].empty())
            lines.push_back(day + " closed");
        else
            lines.push_back(day + " " + HourText(row[2]) + "-" + HourText(row[3]));
    }

    result = session.run(kShowClosedDays, {store, std::to_string(kShownPastDays)}, &rows);
    if (!result.ok)
        return {false, what + result.reason};
    // Having no rows is normal here: a store with no closed days in the period adds no line and
    // still succeeds.
    for (const SqlRow& row : rows) {
        if (row.size() != 2)
            return {false, what + "the server gave back rows of another shape"};
        lines.push_back("closed " + row[0] + ": " + row[1]);
    }
    return {};
}

} // namespace valdex
