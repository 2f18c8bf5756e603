/*
 * Runs one account command against the central database. A new password is read and checked first
 * where the command needs one, then a session is opened and the command's kind selects the
 * operation. Said and List turn the outcome into output and an exit status, with failures reported
 * through Failed.
 */
#include "central_user_command.h"

#include "central/password_hash.h"
#include "central/portal_users.h"
#include "platform/terminal_password.h"

#include <chrono>
#include <cstdio>

namespace valdex {
namespace {

// The longest an account command waits on the database, from logging in to its last statement.
constexpr std::chrono::seconds kAllowed{30};

int Failed(const std::string& reason) {
    std::fprintf(stderr, "valdex-central: %s\n", reason.c_str());
    return 1;
}

// "NAME<TAB>ROLE", then a tab and each store: names and stores hold no control characters.
std::string ListLine(const PortalUser& user) {
    // A user with two stores gives four fields; one without stores gives two, with no tab at the
    // end.
    std::string line = user.name + "\t" + PortalRoleText(user.role);
    for (const std::string& store : user.stores)
        line.append("\t").append(store);
    return line;
}

// A list without users prints nothing and still counts as done.
int List(CentralSession& session) {
    std::vector<PortalUser> users;
    if (const ArchiveResult listed = ListPortalUsers(session, users); !listed.ok)
        return Failed(listed.reason);
    for (const PortalUser& user : users)
        std::printf("%s\n", ListLine(user).c_str());
    return 0;
}

// The change's outcome: what was done on standard output, or the reason.
int Said(const ArchiveResult& result, const std::string& name, const char* done) {
    if (!result.ok)
        return Failed(result.reason);
    std::printf("the account \"%s\" %s\n", name.c_str(), done);
    return 0;
}

} // namespace

int RunUserCommand(const CentralCommand& command, const CentralSettings& settings) {
    const std::optional<CentralAddress>& database =
        command.database ? command.database : settings.database;
    if (!database)
        return Failed(command.configPath + ": no database (database = URI, or --database URI)");
    // The password is dealt with before the session is created, so the time spent typing does not
    // count against kAllowed, and a refused password ends the command without connecting. It stays
    // empty for the remove and list commands, which do not use it.
    std::string password;
    if (command.kind == CentralCommandKind::UserAdd ||
        command.kind == CentralCommandKind::UserPasswd) {
        const FileResult read = ReadNewPassword(kLongestPassword, password);
        if (!read.ok)
            return Failed(read.reason);
        if (const CentralResult checked = CheckPassword(password); !checked.ok)
            return Failed(checked.reason);
    }
    CentralSession session(*database, {std::chrono::steady_clock::now() + kAllowed, kAllowed});
    if (const ArchiveResult opened = session.open(); !opened.ok)
        return Failed(session.where() + ": " + opened.reason);
    const UserRequest& request = command.user;
    // With no default label, a compiler that warns about unhandled enumerators can point out a
    // kind added later. The kinds that belong to other commands are named for that reason and lead
    // to the failure below.
    switch (command.kind) {
    case CentralCommandKind::UserAdd:
        return Said(
            AddPortalUser(session, {request.name, request.role, {}, request.stores}, password),
            request.name, "is added");
    case CentralCommandKind::UserPasswd:
        return Said(SetPortalPassword(session, request.name, password), request.name,
                    "has a new password");
    case CentralCommandKind::UserRemove:
        return Said(RemovePortalUser(session, request.name), request.name, "is removed");
    case CentralCommandKind::UserList:
        return List(session);
    case CentralCommandKind::Serve:
    case CentralCommandKind::CalendarSet:
    case CentralCommandKind::CalendarShow:
        break;
    }
    return Failed("not an account command");
}

} // namespace valdex
