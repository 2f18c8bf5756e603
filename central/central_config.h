#pragma once

#include "archive/central_uri.h"
#include "chain_health.h"
#include "portal_users.h"
#include "store_calendar.h"

#include <optional>
#include <string>
#include <vector>

namespace valdex {

inline constexpr const char* kDefaultCentralConfigPath = "/etc/valdex/central.conf";

// What reading the config file or the command line answers: ok, or why not.
struct CentralResult {
    bool ok = true;
    std::string reason;
};

// The settings of valdex-central, from central.conf with the command line's over them.
struct CentralSettings {
    std::string listen = "127.0.0.1";
    int port = 9741;
    std::optional<CentralAddress> database; // checked by ReadCentralUri: never a password
    int refreshSeconds = 30;
    int statementTimeoutSeconds = 10;
    int maxConnections = 64;
    HealthThresholds thresholds;
};

// Reads central.conf's text: "key = value" lines, lines beginning with '#' and blank lines.
// An unknown key, a key given twice or a value out of its range is refused with
// "FILE:LINE: reason"; settings is only changed when the whole text is good.
CentralResult ReadCentralConfig(const std::string& fileName, const std::string& text,
                                CentralSettings& settings);

// The words of `calendar set STORE ...` or `calendar show STORE`; dates are "YYYY-MM-DD".
struct CalendarRequest {
    std::string store;
    std::optional<std::string> closedDate;
    std::string closedReason;
    std::optional<std::string> openDate;
    std::vector<WeekdayHours> hours; // in the order given, at most one per weekday
};

// The words of `user add|passwd|remove NAME ...`; the password comes from standard input.
struct UserRequest {
    std::string name;
    PortalRole role = PortalRole::Store; // add
    std::vector<std::string> stores;     // add, in the order given
};

enum class CentralCommandKind {
    Serve,
    CalendarSet,
    CalendarShow,
    UserAdd,
    UserPasswd,
    UserRemove,
    UserList,
};

// The command line of valdex-central.
struct CentralCommand {
    CentralCommandKind kind = CentralCommandKind::Serve;
    std::string configPath = kDefaultCentralConfigPath;
    std::optional<std::string> listen;      // serve --listen
    std::optional<int> port;                // serve --port
    std::optional<CentralAddress> database; // calendar and user --database
    CalendarRequest calendar;
    UserRequest user;
};

// Reads the words after the program's name. A refusal's reason is one line, for the usage
// message (exit status 2).
CentralResult ParseCentralCommand(const std::vector<std::string>& words, CentralCommand& command);

// The command line's listen address, port and database over the file's.
void ApplyCommandLine(const CentralCommand& command, CentralSettings& settings);

// The usage lines printed after a refused command line.
const char* CentralUsageText();

} // namespace valdex
