/*
 * Turns the words after the program's name into a CentralCommand, or into a refusal with its
 * reason. ParseCentralCommand takes a leading --config, picks a reader by the command's name and
 * hands it the same Words cursor, so each reader goes on where the one before it stopped. A reader
 * checks every word as it comes, while rules that join several options wait until the last word is
 * read, since options may stand in any order. All of it fills a local command, which reaches the
 * caller only when nothing was refused.
 */
#include "archive/store_name.h"
#include "central_config.h"
#include "central_numbers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string_view>

namespace valdex {
namespace {

// The words still to read, with the option's value taken as the next word.
class Words {
  public:
    // Keeps a reference, not a copy: the vector must outlive this object, and what peek and take
    // return points into it.
    explicit Words(const std::vector<std::string>& words) : m_words(words) {}

    bool done() const { return m_next >= m_words.size(); }
    // Neither peek nor take checks for the end, so done() must have been false just before.
    const std::string& peek() const { return m_words[m_next]; }
    const std::string& take() { return m_words[m_next++]; }

    // The value after option; false when the words end there.
    bool takeValue(const std::string& option, std::string& value, CentralResult& refusal) {
        if (done()) {
            refusal = {false, option + " needs a value"};
            return false;
        }
        // The next word is the value whatever it looks like: in "--reason --closed" the reason
        // becomes "--closed". An empty word passes too, so options that need text test for that
        // themselves.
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

// The optional itself records that the option was given. That is tested before the format, so a
// second --closed is refused as a repeat even when its date is malformed.
CentralResult ReadDate(const std::string& option, const std::string& text,
                       std::optional<std::string>& date) {
    if (date)
        return Refused(option + " is given twice");
    if (!IsCalendarDate(text))
        return Refused(option + ": not a date YYYY-MM-DD: '" + text + "'");
    date = text;
    return {};
}

// WEEKDAY=HH-HH, WEEKDAY=closed or WEEKDAY=default, each weekday once.
CentralResult ReadHours(const std::string& text, std::vector<WeekdayHours>& list) {
    WeekdayHours hours;
    const ArchiveResult read = ReadWeekdayHours(text, hours);
    if (!read.ok)
        return Refused(read.reason);
    // Compares the parsed weekday rather than the text, so hours for a weekday followed by closed
    // for the same one are refused although the words differ.
    const bool repeated = std::any_of(list.begin(), list.end(), [&](const WeekdayHours& given) {
        return given.weekday == hours.weekday;
    });
    if (repeated)
        return Refused("--hours: weekday " + std::to_string(hours.weekday) + " is given twice");
    list.push_back(hours);
    return {};
}

// Both forms DatabaseReason returns begin with "database", so the "--" in front turns the reason's
// key into the option's name. A repeated --database is accepted and the last one counts.
CentralResult ReadDatabaseOption(const std::string& uri, CentralCommand& command) {
    CentralAddress address;
    const ArchiveResult read = ReadCentralUri(uri, address);
    if (!read.ok)
        return Refused("--" + DatabaseReason(read.reason));
    command.database = address;
    return {};
}

// Does not set command.kind: serve is told by the kind a fresh CentralCommand starts with. A
// repeated option replaces its earlier value.
CentralResult ReadServe(Words& words, CentralCommand& command) {
    CentralResult refusal;
    while (!words.done()) {
        const std::string option = words.take();
        std::string value;
        // Tested before the value is taken, so an unknown last word is reported as unknown and not
        // as lacking a value.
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
    // An option in the name's place means the name was left out: "calendar show --database URI" is
    // refused here instead of taking "--database" as the store.
    if (words.done() || words.peek().starts_with("--"))
        return Refused("calendar: the store's name is missing");
    request.store = words.take();
    if (const ArchiveResult name = CheckStoreName(request.store); !name.ok)
        return Refused("calendar: " + name.reason);
    return {};
}

// Relies on ReadCalendar having let through only known options: whatever matches no branch is read
// as --database. A new option needs a branch here and a place in that list. "calendar show" comes
// through here too, with --database alone.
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
        // An empty closedReason stands for "not given", which is why an empty text is refused
        // below: stored, it would look like no --reason at all.
        if (!request.closedReason.empty())
            return Refused("--reason is given twice");
        if (value.empty())
            return Refused("--reason needs a text");
        request.closedReason = value;
        return {};
    }
    return ReadDatabaseOption(value, command);
}

// Runs after the last word because --reason may come before its --closed. From here on a date and
// a reason are either both present or both absent.
CentralResult CheckCalendarSet(const CalendarRequest& request) {
    if (request.closedDate && request.closedReason.empty())
        return Refused("--closed needs --reason TEXT");
    if (!request.closedDate && !request.closedReason.empty())
        return Refused("--reason goes with --closed DATE");
    // Closing one date and opening another in the same command is allowed; only the same date for
    // both is a contradiction.
    if (request.closedDate && request.openDate && *request.closedDate == *request.openDate)
        return Refused("--closed and --open name the same date");
    // A lone --reason was already refused above, so it need not be tested here.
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
    // Set before the options are read, because the kind decides which of them are known.
    command.kind =
        action == "set" ? CentralCommandKind::CalendarSet : CentralCommandKind::CalendarShow;
    if (CentralResult store = ReadStore(words, command.calendar); !store.ok)
        return store;
    CentralResult refusal;
    while (!words.done()) {
        const std::string option = words.take();
        // "show" accepts --database only, so "calendar show STORE --open DATE" ends with "calendar
        // show: unknown word '--open'".
        const bool known =
            option == "--database" || (command.kind == CentralCommandKind::CalendarSet &&
                                       (option == "--closed" || option == "--reason" ||
                                        option == "--open" || option == "--hours"));
        if (!known)
            return Refused(std::string("calendar ")
                               .append(action)
                               .append(": unknown word '")
                               .append(option)
                               .append("'"));
        std::string value;
        if (!words.takeValue(option, value, refusal))
            return refusal;
        if (CentralResult read = ReadCalendarSetOption(option, value, command); !read.ok)
            return read;
    }
    if (command.kind == CentralCommandKind::CalendarSet)
        return CheckCalendarSet(command.calendar);
    return {};
}

CentralResult ReadUserName(Words& words, UserRequest& request) {
    if (words.done() || words.peek().starts_with("--"))
        return Refused("user: the account name is missing");
    request.name = words.take();
    if (const ArchiveResult name = CheckPortalUserName(request.name); !name.ok)
        return Refused("user: " + name.reason);
    return {};
}

// An unknown role leaves the optional empty, which is how the failure is seen; the refusal then
// ends the parse, so a later --role cannot slip past the repeat test.
CentralResult ReadRole(const std::string& text, std::optional<PortalRole>& role) {
    if (role)
        return Refused("--role is given twice");
    role = ReadPortalRole(text);
    if (!role)
        return Refused("--role: give head-office or store: '" + text + "'");
    return {};
}

// Stores keep the order in which they were given, and a repeat is found by exact comparison of the
// names.
CentralResult ReadUserStore(const std::string& store, std::vector<std::string>& stores) {
    if (const ArchiveResult name = CheckStoreName(store); !name.ok)
        return Refused("--store: " + name.reason);
    if (std::find(stores.begin(), stores.end(), store) != stores.end())
        return Refused("--store \"" + store + "\" is given twice");
    stores.push_back(store);
    return {};
}

// The missing role is refused first because the two checks after it read *role. Head office must
// come without stores and a store account with at least one.
CentralResult CheckUserAdd(const std::optional<PortalRole>& role, const UserRequest& request) {
    if (!role)
        return Refused("user add needs --role head-office or --role store");
    if (*role == PortalRole::HeadOffice && !request.stores.empty())
        return Refused("--store goes with --role store: head office sees every store");
    if (*role == PortalRole::Store && request.stores.empty())
        return Refused("--role store needs at least one --store STORE");
    return {};
}

CentralResult ReadUser(Words& words, CentralCommand& command) {
    // The refusal for a missing action spells these words out by hand, so a new action must be
    // added there as well.
    static const std::map<std::string, CentralCommandKind, std::less<>> kActions{
        {"add", CentralCommandKind::UserAdd},
        {"passwd", CentralCommandKind::UserPasswd},
        {"remove", CentralCommandKind::UserRemove},
        {"list", CentralCommandKind::UserList},
    };
    if (words.done())
        return Refused("user needs 'add', 'passwd', 'remove' or 'list'");
    const std::string action = words.take();
    const auto kind = kActions.find(action);
    if (kind == kActions.end())
        return Refused("user: unknown word '" + action + "'");
    command.kind = kind->second;
    const bool adding = command.kind == CentralCommandKind::UserAdd;
    // "list" takes no account name, so in "user list anna" the name reaches the option loop and is
    // refused as an unknown word.
    if (command.kind != CentralCommandKind::UserList) {
        if (CentralResult name = ReadUserName(words, command.user); !name.ok)
            return name;
    }
    // Held outside command.user so that CheckUserAdd can tell a role that was never given; it is
    // copied over only after that check.
    std::optional<PortalRole> role;
    CentralResult refusal;
    while (!words.done()) {
        const std::string option = words.take();
        if (option != "--database" && !(adding && (option == "--role" || option == "--store")))
            return Refused(std::string("user ")
                               .append(action)
                               .append(": unknown word '")
                               .append(option)
                               .append("'"));
        std::string value;
        if (!words.takeValue(option, value, refusal))
            return refusal;
        // The test above leaves --database as the only option for the last branch, and --role and
        // --store get this far only for "add".
        CentralResult read;
        if (option == "--role")
            read = ReadRole(value, role);
        else if (option == "--store")
            read = ReadUserStore(value, command.user.stores);
        else
            read = ReadDatabaseOption(value, command);
        if (!read.ok)
            return read;
    }
    if (!adding)
        return {};
    if (CentralResult checked = CheckUserAdd(role, command.user); !checked.ok)
        return checked;
    command.user.role = *role;
    return {};
}

} // namespace

CentralResult ParseCentralCommand(const std::vector<std::string>& words, CentralCommand& command) {
    Words remaining(words);
    CentralCommand read;
    CentralResult refusal;
    // Recognized only as the very first word: in "serve --config FILE" it is refused by ReadServe
    // as an unknown word.
    if (!remaining.done() && remaining.peek() == "--config") {
        remaining.take();
        if (!remaining.takeValue("--config", read.configPath, refusal))
            return refusal;
        if (read.configPath.empty())
            return Refused("--config needs a file");
    }
    if (remaining.done())
        return Refused("a command is missing: 'serve', 'calendar' or 'user'");
    const std::string name = remaining.take();
    CentralResult result;
    if (name == "serve")
        result = ReadServe(remaining, read);
    else if (name == "calendar")
        result = ReadCalendar(remaining, read);
    else if (name == "user")
        result = ReadUser(remaining, read);
    else
        result = Refused("unknown command '" + name + "'");
    // After a refusal the caller's command is exactly as it was, even if some options had already
    // been read.
    if (result.ok)
        command = read;
    return result;
}

// Written by hand, apart from the readers above: a change to their options or actions has to be
// repeated here.
const char* CentralUsageText() {
    return "usage: valdex-central [--config FILE] serve [--listen ADDR] [--port N]\n"
           "       valdex-central [--config FILE] calendar set STORE [--database URI]\n"
           "                 [--closed DATE --reason TEXT] [--open DATE]\n"
           "                 [--hours WEEKDAY=HH-HH | WEEKDAY=closed | WEEKDAY=default]...\n"
           "       valdex-central [--config FILE] calendar show STORE [--database URI]\n"
           "       valdex-central [--config FILE] user add NAME --role head-office|store\n"
           "                 [--store STORE]... [--database URI]\n"
           "       valdex-central [--config FILE] user passwd|remove NAME [--database URI]\n"
           "       valdex-central [--config FILE] user list [--database URI]\n";
}

} // namespace valdex
