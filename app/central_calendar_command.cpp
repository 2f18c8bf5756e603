/*
 * Runs one calendar command in a single database session: it picks the database, opens the
 * session, then either applies the change or prints the store's calendar. Each step's failure goes
 * through Failed, which gives both the message and the exit status.
 */
#include "central_calendar_command.h"

#include "central/store_calendar.h"

#include <chrono>
#include <cstdio>

namespace valdex {
namespace {

// The longest a calendar command waits on the database, from logging in to its last statement.
constexpr std::chrono::seconds kAllowed{30};

CalendarChange ChangeOf(const CalendarRequest& request) {
    CalendarChange change;
    change.store = request.store;
    // The two dates are tested separately, so one request can close a day and reopen another.
    if (request.closedDate)
        change.closedDays.push_back({*request.closedDate, request.closedReason});
    if (request.openDate)
        change.reopenedDays.push_back(*request.openDate);
    change.weekdayHours = request.hours;
    return change;
}

int Failed(const std::string& reason) {
    std::fprintf(stderr, "valdex-central: %s\n", reason.c_str());
    return 1;
}

} // namespace

int RunCalendarCommand(const CentralCommand& command, const CentralSettings& settings) {
    const std::optional<CentralAddress>& database =
        command.database ? command.database : settings.database;
    if (!database)
        return Failed(command.configPath + ": no database (database = URI, or --database URI)");
    // The deadline is fixed here once, so logging in and the statements share the 30 seconds.
    CentralSession session(*database, {std::chrono::steady_clock::now() + kAllowed, kAllowed});
    ArchiveResult result = session.open();
    if (!result.ok)
        return Failed(session.where() + ": " + result.reason);
    // A kind other than CalendarSet falls through to showing the calendar.
    if (command.kind == CentralCommandKind::CalendarSet) {
        result = ApplyCalendarChange(session, ChangeOf(command.calendar));
        if (!result.ok)
            return Failed(result.reason);
        std::printf("the calendar of \"%s\" is changed\n", command.calendar.store.c_str());
        return 0;
    }
    // The lines are collected before printing, so a failed read leaves standard output empty.
    std::vector<std::string> lines;
    result = ShowCalendar(session, command.calendar.store, lines);
    if (!result.ok)
        return Failed(result.reason);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

} // namespace valdex
