#include "archive/store_name.h"
#include "central_config.h"
#include "central_numbers.h"
#include "platform/civil_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace valdex {
namespace {

// The words still to read, with the option's value taken as the next word.
class Words {
  public:
    explicit Words(const std::vector<std::string>& words) : m_words(words) {}

    bool done() const { return m_next >= m_words.size(); }
    const std::string& peek() const { return m_words[m_next]; }
    const std::string& take() { return m_words[m_next++]; }

    // The value after option; false when the words end there.
    bool takeValue(const std::string& option, std::string& value, CentralResult& refusal) {
        if (done()) {
            refusal = {false, option + " needs a value"};
            return false;
        }
        value = take();
        return true;
    }

  private:
    const std::vector<std::string>& m_words;
    std::size_t m_next = 0;
};

CentralResult Refused(std::string reason) {
    return {false, std::move(reason)};
}

// A date of the calendar: ReadIsoDate takes any day 1-31, so the day must also come back as
// itself from its count of days (no 30 February).
bool IsCalendarDate(const std::string& text) {
    const std::optional<CivilDate> date = ReadIsoDate(text);
    if (!date)
        return false;
    const NaiveFields fields =
        ToNaiveFields(DaysFromCivil(date->year, date->month, date->day) * 86400);
    return fields.month == date->month && fields.day == date->day;
}

CentralResult ReadDate(const std::string& option, const std::string& text,
                       std::optional<std::string>& date) {
    if (date)
        return Refused(option + " is given twice");
    if (!IsCalendarDate(text))
        return Refused(option + ": not a date YYYY-MM-DD: '" + text + "'");
    date = text;
    return {};
}

constexpr std::array<std::string_view, 7> kWeekdayNames{"mon", "tue", "wed", "thu",
                                                        "fri", "sat", "sun"};

// 1-7 (ISO, 1 Monday) or the day's first three letters in English, in any case.
bool ReadWeekday(const std::string& text, int& weekday) {
    if (ReadWholeNumber(text, 1, 7, weekday))
        return true;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto name = std::find(kWeekdayNames.begin(), kWeekdayNames.end(), lower);
    if (name == kWeekdayNames.end())
        return false;
    weekday = static_cast<int>(name - kWeekdayNames.begin()) + 1;
    return true;
}

// "HH-HH" with 0 <= opens < closes <= 24.
bool ReadHourRange(const std::string& text, WeekdayHours& hours) {
    const auto dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 2 || text.size() - dash - 1 > 2)
        return false;
    return ReadWholeNumber(text.substr(0, dash), 0, 23, hours.opens) &&
           ReadWholeNumber(text.substr(dash + 1), 1, 24, hours.closes) &&
           hours.opens < hours.closes;
}

// WEEKDAY=HH-HH, WEEKDAY=closed or WEEKDAY=default.
CentralResult ReadHours(const std::string& text, std::vector<WeekdayHours>& list) {
    const auto refusal = Refused("--hours: expected WEEKDAY=HH-HH, WEEKDAY=closed or "
                                 "WEEKDAY=default (WEEKDAY 1-7 or mon-sun): '" +
                                 text + "'");
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return refusal;
    WeekdayHours hours;
    const std::string value = text.substr(equals + 1);
    if (!ReadWeekday(text.substr(0, equals), hours.weekday))
        return refusal;
    if (value == "closed")
        hours.kind = WeekdayHours::Kind::Closed;
    else if (value == "default")
        hours.kind = WeekdayHours::Kind::Default;
    else if (ReadHourRange(value, hours))
        hours.kind = WeekdayHours::Kind::Hours;
    else
        return refusal;
    const bool repeated = std::any_of(list.begin(), list.end(), [&](const WeekdayHours& given) {
        return given.weekday == hours.weekday;
    });
    if (repeated)
        return Refused("--hours: weekday " + std::to_string(hours.weekday) + " is given twice");
    list.push_back(hours);
    return {};
}

CentralResult ReadDatabaseOption(const std::string& uri, CentralCommand& command) {
    CentralAddress address;
    const ArchiveResult read = ReadCentralUri(uri, address);
    if (!read.ok)
        return Refused("--" + DatabaseReason(read.reason));
    command.database = address;
    return {};
}

CentralResult ReadServe(Words& words, CentralCommand& command) {
    CentralResult refusal;
    while (!words.done()) {
        const std::string option = words.take();
        std::string value;
        if (option != "--listen" && option != "--port")
            return Refused("serve: unknown word '" + option + "'");
        if (!words.takeValue(option, value, refusal))
            return refusal;
        if (option == "--listen") {
            if (value.empty())
                return Refused("--listen needs an address");
            command.listen = value;
            continue;
        }
        int port = 0;
        if (!ReadWholeNumber(value, 1, 65535, port))
            return Refused("--" + NumberReason("port", value, 1, 65535));
        command.port = port;
    }
    return {};
}

CentralResult ReadStore(Words& words, CalendarRequest& request) {
    if (words.done() || words.peek().starts_with("--"))
        return Refused("calendar: the store's name is missing");
    request.store = words.take();
    if (const ArchiveResult name = CheckStoreName(request.store); !name.ok)
        return Refused("calendar: " + name.reason);
    return {};
}

CentralResult ReadCalendarSetOption(const std::string& option, const std::string& value,
                                    CentralCommand& command) {
    CalendarRequest& request = command.calendar;
    if (option == "--closed")
        return ReadDate(option, value, request.closedDate);
    if (option == "--open")
        return ReadDate(option, value, request.openDate);
    if (option == "--hours")
        return ReadHours(value, request.hours);
    if (option == "--reason") {
        if (!request.closedReason.empty())
            return Refused("--reason is given twice");
        if (value.empty())
            return Refused("--reason needs a text");
        request.closedReason = value;
        return {};
    }
    return ReadDatabaseOption(value, command);
}

CentralResult CheckCalendarSet(const CalendarRequest& request) {
    if (request.closedDate && request.closedReason.empty())
        return Refused("--closed needs --reason TEXT");
    if (!request.closedDate && !request.closedReason.empty())
        return Refused("--reason goes with --closed DATE");
    if (request.closedDate && request.openDate && *request.closedDate == *request.openDate)
        return Refused("--closed and --open name the same date");
    if (!request.closedDate && !request.openDate && request.hours.empty())
        return Refused("calendar set: nothing to set (--closed, --open or --hours)");
    return {};
}

CentralResult ReadCalendar(Words& words, CentralCommand& command) {
    if (words.done())
        return Refused("calendar needs 'set' or 'show'");
    const std::string action = words.take();
    if (action != "set" && action != "show")
        return Refused("calendar: unknown word '" + action + "'");
    command.kind =
        action == "set" ? CentralCommandKind::CalendarSet : CentralCommandKind::CalendarShow;
    if (const CentralResult store = ReadStore(words, command.calendar); !store.ok)
        return store;
    CentralResult refusal;
    while (!words.done()) {
        const std::string option = words.take();
        const bool known =
            option == "--database" || (command.kind == CentralCommandKind::CalendarSet &&
                                       (option == "--closed" || option == "--reason" ||
                                        option == "--open" || option == "--hours"));
        if (!known)
            return Refused("calendar " + action + ": unknown word '" + option + "'");
        std::string value;
        if (!words.takeValue(option, value, refusal))
            return refusal;
        if (const CentralResult read = ReadCalendarSetOption(option, value, command); !read.ok)
            return read;
    }
    if (command.kind == CentralCommandKind::CalendarSet)
        return CheckCalendarSet(command.calendar);
    return {};
}

} // namespace

CentralResult ParseCentralCommand(const std::vector<std::string>& words, CentralCommand& command) {
    Words remaining(words);
    CentralCommand read;
    CentralResult refusal;
    if (!remaining.done() && remaining.peek() == "--config") {
        remaining.take();
        if (!remaining.takeValue("--config", read.configPath, refusal))
            return refusal;
        if (read.configPath.empty())
            return Refused("--config needs a file");
    }
    if (remaining.done())
        return Refused("a command is missing: 'serve' or 'calendar'");
    const std::string name = remaining.take();
    CentralResult result;
    if (name == "serve")
        result = ReadServe(remaining, read);
    else if (name == "calendar")
        result = ReadCalendar(remaining, read);
    else
        result = Refused("unknown command '" + name + "'");
    if (result.ok)
        command = read;
    return result;
}

const char* CentralUsageText() {
    return "usage: valdex-central [--config FILE] serve [--listen ADDR] [--port N]\n"
           "       valdex-central [--config FILE] calendar set STORE [--database URI]\n"
           "                 [--closed DATE --reason TEXT] [--open DATE]\n"
           "                 [--hours WEEKDAY=HH-HH | WEEKDAY=closed | WEEKDAY=default]...\n"
           "       valdex-central [--config FILE] calendar show STORE [--database URI]\n";
}

} // namespace valdex
