#pragma once

// The store calendar at the central database: the opening hours of each weekday and the days a
// store is closed, which `valdex-central calendar set` changes and `calendar show` prints.
#include "archive/central_session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valdex {

struct ClosedDay {
    std::string date; // local "YYYY-MM-DD"
    std::string reason;
};

enum class WeekdayHoursKind {
    Hours,   // open from opens to closes
    Closed,  // closed that weekday every week
    Default, // the store's default hours again
};

// Hour h of the weekday is open when opens <= h < closes.
struct WeekdayHours {
    int weekday = 1; // ISO: 1 Monday .. 7 Sunday
    WeekdayHoursKind kind = WeekdayHoursKind::Hours;
    int opens = 0;
    int closes = 0;
};

// One `calendar set`: applied whole or not at all.
struct CalendarChange {
    std::string store;
    std::vector<ClosedDay> closedDays;
    std::vector<std::string> reopenedDays; // local "YYYY-MM-DD": no longer closed
    std::vector<WeekdayHours> weekdayHours;
};

// Whether the text is a date "YYYY-MM-DD" whose day exists in its month (no 30 February).
bool IsCalendarDate(const std::string& text);

// "mon" .. "sun" or "1" .. "7" as an ISO weekday; nothing for other text.
std::optional<int> ReadWeekday(std::string_view text);

// One --hours value: "WEEKDAY=HH-HH", "WEEKDAY=closed" or "WEEKDAY=default". Fails with the reason.
ArchiveResult ReadWeekdayHours(std::string_view text, WeekdayHours& hours);

// Applies the change in one transaction. Refuses, with the reason and before anything is
// written, a date that is not a calendar date, a closed day without a reason or with a line break
// in it, a date both closed and opened, a weekday given twice or out of 1-7, hours outside
// 0 <= opens < closes <= 24, and a store the central database does not know.
ArchiveResult ApplyCalendarChange(CentralSession& session, const CalendarChange& change);

// The store's calendar as lines of text: its zone and default hours, each weekday's hours, and
// its closed days from 30 days before today (in its zone) on.
ArchiveResult ShowCalendar(CentralSession& session, const std::string& store,
                           std::vector<std::string>& lines);

} // namespace valdex
