/*
 * Checks how the central program gets its settings and its command, from text and words held in
 * memory. ReadCentralConfig turns a file's text into CentralSettings, ParseCentralCommand turns
 * words into a CentralCommand, and ApplyCommandLine lays the command over the settings, so it has
 * to run after the file is read. Accepted input is checked field by field. Refused input runs
 * through two tables that compare the whole reason, so a reworded message breaks its row here.
 */
#include "central/central_config.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace valdex;

// An empty text is a valid file: the settings keep their defaults, and the database stays unset,
// with no address to fall back on. A changed default has to be changed here too.
TEST(CentralConfigFile, DefaultsAsTheContractSays) {
    CentralSettings settings;
    ASSERT_TRUE(ReadCentralConfig("central.conf", "", settings).ok);
    EXPECT_EQ(settings.listen, "127.0.0.1");
    EXPECT_EQ(settings.port, 9741);
    EXPECT_FALSE(settings.database.has_value());
    EXPECT_EQ(settings.refreshSeconds, 30);
    EXPECT_EQ(settings.statementTimeoutSeconds, 10);
    EXPECT_EQ(settings.maxConnections, 64);
    EXPECT_EQ(settings.thresholds.silentStoreOpenHours, 24);
    EXPECT_EQ(settings.thresholds.notAnsweringRuns, 3);
    EXPECT_EQ(settings.thresholds.notSavedRuns, 3);
    EXPECT_EQ(settings.thresholds.clockDriftMinutes, 10);
    EXPECT_EQ(settings.thresholds.outageDays, 2);
}

// Every value differs from its default, so a key that was accepted but not stored would show. The
// text mixes the forms a line may take: spaces around '=' or none, a CR before the line break,
// blanks at both ends, an indented '#', and a last line without a break. A drift of 0 and 7 outage
// days are the ends of their ranges.
TEST(CentralConfigFile, ReadsEveryKeyAroundCommentsAndBlankLines) {
    const std::string text = "# valdex-central\n"
                             "\n"
                             "listen = 0.0.0.0\n"
                             "port=9800\r\n"
                             "  database = postgresql://valdex_central@db.example/counts  \n"
                             "refresh_seconds = 60\n"
                             "statement_timeout_seconds = 5\n"
                             "max_connections = 8\n"
                             "   # indented comment\n"
                             "silent_store_open_hours = 48\n"
                             "not_answering_runs = 2\n"
                             "not_saved_runs = 4\n"
                             "clock_drift_minutes = 0\n"
                             "outage_days = 7";
    CentralSettings settings;
    const CentralResult read = ReadCentralConfig("central.conf", text, settings);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(settings.listen, "0.0.0.0");
    EXPECT_EQ(settings.port, 9800);
    // Stops the test when no database was read: the lines below go through the optional, and using
    // an empty one is undefined.
    ASSERT_TRUE(settings.database.has_value());
    EXPECT_EQ(settings.database->host, "db.example");
    EXPECT_EQ(settings.database->user, "valdex_central");
    EXPECT_EQ(settings.database->database, "counts");
    EXPECT_EQ(settings.refreshSeconds, 60);
    EXPECT_EQ(settings.statementTimeoutSeconds, 5);
    EXPECT_EQ(settings.maxConnections, 8);
    EXPECT_EQ(settings.thresholds.silentStoreOpenHours, 48);
    EXPECT_EQ(settings.thresholds.notAnsweringRuns, 2);
    EXPECT_EQ(settings.thresholds.notSavedRuns, 4);
    EXPECT_EQ(settings.thresholds.clockDriftMinutes, 0);
    EXPECT_EQ(settings.thresholds.outageDays, 7);
}

// One refused file. The name becomes part of the test's name, so it takes just letters, digits and
// underscores and must be unique; the reason is the full expected text, starting with path and
// line.
struct BadFile {
    const char* name;
    const char* text;
    const char* reason;
};

class BadConfigFileTest : public testing::TestWithParam<BadFile> {};

TEST_P(BadConfigFileTest, IsRefusedWithFileLineAndReasonAndChangesNothing) {
    CentralSettings settings;
    // Neither the default nor a port from the table. SetTwice has a valid 'port = 1' before its
    // bad third line, and 1234 must still stand afterwards: values may reach the settings once the
    // whole text has passed, not line by line.
    settings.port = 1234;
    const CentralResult read =
        ReadCentralConfig("/etc/valdex/central.conf", GetParam().text, settings);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, GetParam().reason);
    EXPECT_EQ(settings.port, 1234);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfigFileTest,
    testing::Values(
        BadFile{"UnknownKey", "port = 9741\nprot = 9742\n",
                "/etc/valdex/central.conf:2: unknown key 'prot'"},
        BadFile{"NoEquals", "\n\nport 9741\n",
                "/etc/valdex/central.conf:3: expected 'key = value'"},
        BadFile{"SetTwice", "port = 1\n# x\nport = 2\n",
                "/etc/valdex/central.conf:3: port is set twice (first on line 1)"},
        BadFile{"PortZero", "port = 0\n",
                "/etc/valdex/central.conf:1: port: not a whole number from 1 to 65535: '0'"},
        BadFile{"PortWithTrailingComment", "port = 9741 # default\n",
                "/etc/valdex/central.conf:1: port: not a whole number from 1 to 65535: "
                "'9741 # default'"},
        BadFile{"NegativeRefresh", "refresh_seconds = -5\n",
                "/etc/valdex/central.conf:1: refresh_seconds: not a whole number from 1 to "
                "86400: '-5'"},
        BadFile{"HugeNumber", "max_connections = 99999999999999999999\n",
                "/etc/valdex/central.conf:1: max_connections: not a whole number from 1 to "
                "10000: '99999999999999999999'"},
        BadFile{"OutageDaysBeyondTheWeek", "outage_days = 8\n",
                "/etc/valdex/central.conf:1: outage_days: not a whole number from 1 to 7: '8'"},
        BadFile{"EmptyValue", "clock_drift_minutes =\n",
                "/etc/valdex/central.conf:1: clock_drift_minutes: not a whole number from 0 to "
                "1440: ''"},
        BadFile{"ListenEmpty", "listen = \n",
                "/etc/valdex/central.conf:1: listen: not an address: ''"},
        BadFile{"DatabaseWithPassword", "database = postgresql://valdex:secret@db/counts\n",
                "/etc/valdex/central.conf:1: database must not hold a password: put it in "
                "~/.pgpass or in the file PGPASSFILE names, where the PostgreSQL client finds it "
                "(a ':' before an '@' reads as one: write an '@' in a name or setting as %40)"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Number keys quote the refused value in their reason; this one must not, or whoever reads the
// reason would read the password. The table row above pins the wording, this test the absence of
// the password under any wording.
TEST(CentralConfigFile, APasswordNeverShowsInTheReason) {
    CentralSettings settings;
    const CentralResult read = ReadCentralConfig(
        "central.conf", "database = postgresql://u:door-secret@db/counts\n", settings);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason.find("door-secret"), std::string::npos);
}

// For words that must be accepted. A refusal is recorded with its reason and the test goes on with
// the command as the parser left it, because ASSERT_TRUE cannot be used in a function that returns
// a value.
CentralCommand Parsed(const std::vector<std::string>& words) {
    CentralCommand command;
    const CentralResult result = ParseCentralCommand(words, command);
    EXPECT_TRUE(result.ok) << result.reason;
    return command;
}

TEST(CentralCommandLine, ServeWithDefaultsAndWithOverrides) {
    // A --listen or --port that is not given stays empty instead of taking a default, so
    // ApplyCommandLine can tell it from a given one and leave the file's value alone.
    const CentralCommand plain = Parsed({"serve"});
    EXPECT_EQ(plain.kind, CentralCommandKind::Serve);
    EXPECT_EQ(plain.configPath, "/etc/valdex/central.conf");
    EXPECT_FALSE(plain.listen.has_value());
    EXPECT_FALSE(plain.port.has_value());

    // --config belongs before the command word; behind serve it is refused, as the
    // ConfigAfterCommand row shows.
    const CentralCommand given =
        Parsed({"--config", "/tmp/c.conf", "serve", "--port", "9800", "--listen", "::1"});
    EXPECT_EQ(given.configPath, "/tmp/c.conf");
    // An empty optional is unequal to any plain value, so a missing option fails here without a
    // has_value check.
    EXPECT_EQ(given.listen, "::1");
    EXPECT_EQ(given.port, 9800);
}

TEST(CentralCommandLine, OverridesTheFile) {
    CentralSettings settings;
    ASSERT_TRUE(ReadCentralConfig("c",
                                  "listen = 0.0.0.0\nport = 9000\n"
                                  "database = postgresql://reader@db/counts\n",
                                  settings)
                    .ok);
    // Port 9001 replaces the file's 9000, while listen keeps the file's value because the words do
    // not give it.
    ApplyCommandLine(Parsed({"serve", "--port", "9001"}), settings);
    EXPECT_EQ(settings.listen, "0.0.0.0");
    EXPECT_EQ(settings.port, 9001);
    // serve refuses --database, so a calendar command carries it here. Its address replaces the
    // file's, and the user goes from reader to writer.
    ApplyCommandLine(
        Parsed({"calendar", "show", "Shop 1", "--database", "postgresql://writer@db/counts"}),
        settings);
    EXPECT_EQ(settings.database->user, "writer");
}

// Weekdays run from 1 for Monday to 7 for Sunday and may be given as a number or a short name: sun
// becomes 7, sat becomes 6. The entries keep the order of the words and are not sorted by weekday,
// so the indexes below follow the command line.
TEST(CentralCommandLine, CalendarSetTakesEveryKindOfDay) {
    const CentralCommand command = Parsed(
        {"calendar", "set", "Shop 12", "--closed", "2026-12-24", "--reason", "Christmas Eve",
         "--open", "2026-12-27", "--hours", "1=9-20", "--hours", "sun=closed", "--hours",
         "sat=default", "--hours", "5=00-24", "--database", "postgresql://writer@db/counts"});
    EXPECT_EQ(command.kind, CentralCommandKind::CalendarSet);
    const CalendarRequest& request = command.calendar;
    EXPECT_EQ(request.store, "Shop 12");
    EXPECT_EQ(request.closedDate, "2026-12-24");
    EXPECT_EQ(request.closedReason, "Christmas Eve");
    EXPECT_EQ(request.openDate, "2026-12-27");
    ASSERT_EQ(request.hours.size(), 4u);
    EXPECT_EQ(request.hours[0].weekday, 1);
    EXPECT_EQ(request.hours[0].kind, WeekdayHoursKind::Hours);
    EXPECT_EQ(request.hours[0].opens, 9);
    EXPECT_EQ(request.hours[0].closes, 20);
    EXPECT_EQ(request.hours[1].weekday, 7);
    EXPECT_EQ(request.hours[1].kind, WeekdayHoursKind::Closed);
    EXPECT_EQ(request.hours[2].weekday, 6);
    EXPECT_EQ(request.hours[2].kind, WeekdayHoursKind::Default);
    // '00-24' is a whole day: the leading zero is accepted, and 24 is allowed as the closing hour.
    EXPECT_EQ(request.hours[3].opens, 0);
    EXPECT_EQ(request.hours[3].closes, 24);
    ASSERT_TRUE(command.database.has_value());
    EXPECT_EQ(command.database->user, "writer");
}

TEST(CentralCommandLine, CalendarShowNamesTheStore) {
    // The two escaped bytes are one letter in UTF-8 and must arrive unchanged. The space after
    // them also ends the escape, which would otherwise take in a hex digit that follows, such as
    // the 3.
    const CentralCommand command = Parsed({"calendar", "show", "Caf\xC3\xA9 3"});
    EXPECT_EQ(command.kind, CentralCommandKind::CalendarShow);
    EXPECT_EQ(command.calendar.store, "Caf\xC3\xA9 3");
}

TEST(CentralCommandLine, UserCommandsNameTheAccountRoleAndStores) {
    // One accepted user command and what it must yield. A row whose words have no --role expects
    // PortalRole::Store, the value the request holds when none was given; it says nothing about
    // the account's real role.
    struct Case {
        std::vector<std::string> words;
        CentralCommandKind kind;
        const char* name;
        PortalRole role;
        std::vector<std::string> stores;
    };
    // The second row puts a --store on both sides of --role: the stores gather in the order given,
    // wherever the role stands. Its name shows that quotes and an apostrophe are accepted.
    const Case cases[] = {
        {{"user", "add", "anna", "--role", "head-office"},
         CentralCommandKind::UserAdd,
         "anna",
         PortalRole::HeadOffice,
         {}},
        {{"user", "add", "O'Brien \"Ben\"", "--store", "South", "--role", "store", "--store",
          "Caf\xC3\xA9 3", "--database", "postgresql://admin@db/counts"},
         CentralCommandKind::UserAdd,
         "O'Brien \"Ben\"",
         PortalRole::Store,
         {"South", "Caf\xC3\xA9 3"}},
        {{"user", "passwd", "anna"}, CentralCommandKind::UserPasswd, "anna", PortalRole::Store, {}},
        {{"user", "remove", "ben", "--database", "postgresql://admin@db/counts"},
         CentralCommandKind::UserRemove,
         "ben",
         PortalRole::Store,
         {}},
        {{"user", "list"}, CentralCommandKind::UserList, "", PortalRole::Store, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const CentralCommand command = Parsed(c.words);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.user.name, c.name);
        EXPECT_EQ(command.user.role, c.role);
        EXPECT_EQ(command.user.stores, c.stores);
        // Works for this table because a row with --database has the address as its last word; a
        // new row must keep to that.
        EXPECT_EQ(command.database.has_value(), c.words.back().starts_with("postgresql:"));
    }
}

// One refused command line. The words leave out the program's own name, and the row's name follows
// the same rules as in BadFile.
struct BadLine {
    const char* name;
    std::vector<std::string> words;
    const char* reason;
};

class BadCommandLineTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLineTest, IsRefusedWithItsReason) {
    // What the command holds after a refusal is not checked, unlike the settings, which a bad file
    // must leave as they were.
    CentralCommand command;
    const CentralResult result = ParseCentralCommand(GetParam().words, command);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, GetParam().reason);
}

// Limits are tried one step outside: port 65536 against 65535, hour 25 against 24, a name of 65
// characters against 64. Weekdays given twice are found by meaning, not spelling: 'mon=closed' and
// '1=8-9' are both weekday 1. Some rows fail on options that depend on each other: --closed and
// --reason need one another, --role store needs a --store, and head-office refuses one. An option
// that one command takes can be an unknown word to another, such as --database for serve or --role
// for passwd.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLineTest,
    testing::Values(
        BadLine{"Nothing", {}, "a command is missing: 'serve', 'calendar' or 'user'"},
        BadLine{
            "ConfigOnly", {"--config", "x"}, "a command is missing: 'serve', 'calendar' or 'user'"},
        BadLine{"ConfigWithoutFile", {"--config"}, "--config needs a value"},
        BadLine{"UnknownCommand", {"run"}, "unknown command 'run'"},
        BadLine{"ConfigAfterCommand", {"serve", "--config", "x"}, "serve: unknown word '--config'"},
        BadLine{"PortWithoutValue", {"serve", "--port"}, "--port needs a value"},
        BadLine{"PortOutOfRange",
                {"serve", "--port", "65536"},
                "--port: not a whole number from 1 to 65535: '65536'"},
        BadLine{"PortNotNumber",
                {"serve", "--port", "http"},
                "--port: not a whole number from 1 to 65535: 'http'"},
        BadLine{"ServeDatabase",
                {"serve", "--database", "postgresql://db/counts"},
                "serve: unknown word '--database'"},
        BadLine{"CalendarAlone", {"calendar"}, "calendar needs 'set' or 'show'"},
        BadLine{"CalendarDelete", {"calendar", "delete", "S"}, "calendar: unknown word 'delete'"},
        BadLine{"NoStore",
                {"calendar", "set", "--open", "2026-01-01"},
                "calendar: the store's name is missing"},
        BadLine{
            "StoreNotUtf8", {"calendar", "show", "Shop \xFF"}, "calendar: STORE is not UTF-8 text"},
        BadLine{"NothingToSet",
                {"calendar", "set", "S"},
                "calendar set: nothing to set (--closed, --open or --hours)"},
        BadLine{"ClosedWithoutReason",
                {"calendar", "set", "S", "--closed", "2026-12-24"},
                "--closed needs --reason TEXT"},
        BadLine{"ReasonWithoutClosed",
                {"calendar", "set", "S", "--reason", "x"},
                "--reason goes with --closed DATE"},
        BadLine{"BadDate",
                {"calendar", "set", "S", "--open", "2026-02-30"},
                "--open: not a date YYYY-MM-DD: '2026-02-30'"},
        BadLine{"ClosedAndOpenSameDay",
                {"calendar", "set", "S", "--closed", "2026-12-24", "--reason", "x", "--open",
                 "2026-12-24"},
                "--closed and --open name the same date"},
        BadLine{"OpenTwice",
                {"calendar", "set", "S", "--open", "2026-12-24", "--open", "2026-12-25"},
                "--open is given twice"},
        BadLine{"HoursBackwards",
                {"calendar", "set", "S", "--hours", "1=20-9"},
                "mon: the hours 20-9 are not whole hours 0 <= opens < closes <= 24"},
        BadLine{"HoursPast24",
                {"calendar", "set", "S", "--hours", "1=8-25"},
                "mon: the hours 8-25 are not whole hours 0 <= opens < closes <= 24"},
        BadLine{"WeekdayZero",
                {"calendar", "set", "S", "--hours", "0=closed"},
                "--hours \"0=closed\": give WEEKDAY=HH-HH, WEEKDAY=closed or WEEKDAY=default, "
                "the weekday mon tue wed thu fri sat sun or 1-7"},
        BadLine{"WeekdayTwice",
                {"calendar", "set", "S", "--hours", "mon=closed", "--hours", "1=8-9"},
                "--hours: weekday 1 is given twice"},
        BadLine{"ShowTakesNoHours",
                {"calendar", "show", "S", "--hours", "1=closed"},
                "calendar show: unknown word '--hours'"},
        BadLine{"UserAlone", {"user"}, "user needs 'add', 'passwd', 'remove' or 'list'"},
        BadLine{"UserDelete", {"user", "delete", "anna"}, "user: unknown word 'delete'"},
        BadLine{"UserWithoutName",
                {"user", "add", "--role", "store"},
                "user: the account name is missing"},
        BadLine{"PasswdWithoutName", {"user", "passwd"}, "user: the account name is missing"},
        BadLine{"NameWithLineBreak",
                {"user", "remove", "anna\nroot"},
                "user: the account name has a control character"},
        BadLine{"NameTooLong",
                {"user", "passwd", std::string(65, 'a')},
                "user: the account name is longer than 64 characters"},
        BadLine{"AddWithoutRole",
                {"user", "add", "anna"},
                "user add needs --role head-office or --role store"},
        BadLine{"UnknownRole",
                {"user", "add", "anna", "--role", "admin"},
                "--role: give head-office or store: 'admin'"},
        BadLine{"RoleTwice",
                {"user", "add", "anna", "--role", "store", "--role", "store"},
                "--role is given twice"},
        BadLine{"RoleWithoutValue", {"user", "add", "anna", "--role"}, "--role needs a value"},
        BadLine{"StoreRoleWithoutStore",
                {"user", "add", "anna", "--role", "store"},
                "--role store needs at least one --store STORE"},
        BadLine{"HeadOfficeWithStore",
                {"user", "add", "anna", "--role", "head-office", "--store", "North"},
                "--store goes with --role store: head office sees every store"},
        BadLine{"StoreTwice",
                {"user", "add", "anna", "--role", "store", "--store", "North", "--store", "North"},
                "--store \"North\" is given twice"},
        BadLine{"StoreNotAName",
                {"user", "add", "anna", "--role", "store", "--store", ""},
                "--store: STORE is empty: give this store's name in the central archive"},
        BadLine{"PasswdTakesNoRole",
                {"user", "passwd", "anna", "--role", "store"},
                "user passwd: unknown word '--role'"},
        BadLine{"ListTakesNoName", {"user", "list", "anna"}, "user list: unknown word 'anna'"},
        BadLine{"UserPasswordOnTheCommandLine",
                {"user", "passwd", "anna", "--password", "secret"},
                "user passwd: unknown word '--password'"},
        BadLine{"DatabaseWithPassword",
                {"calendar", "show", "S", "--database", "postgresql://u:pw@db/counts"},
                "--database must not hold a password: put it in ~/.pgpass or in the file "
                "PGPASSFILE names, where the PostgreSQL client finds it (a ':' before an '@' "
                "reads as one: write an '@' in a name or setting as %40)"}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

} // namespace
