#pragma once

// The portal's accounts at the central database, in tables of their own that the account
// commands make when they are missing. They are not part of the central schema the stores
// migrate, so a store's role never sees a password hash.
#include "archive/central_session.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valdex {

enum class PortalRole {
    HeadOffice, // sees every store
    Store,      // sees only its own stores
};

struct PortalUser {
    std::string name;
    PortalRole role = PortalRole::Store;
    std::string passwordHash;        // left empty by ListPortalUsers
    std::vector<std::string> stores; // in byte order; none for head office
};

// Whether the account may see the store: head office every store, a store account its own.
inline bool SeesStore(const PortalUser& user, const std::string& store) {
    return user.role == PortalRole::HeadOffice ||
           std::find(user.stores.begin(), user.stores.end(), store) != user.stores.end();
}

// "head-office" or "store", as the database and the command line write the role.
const char* PortalRoleText(PortalRole role);
std::optional<PortalRole> ReadPortalRole(std::string_view text);

// A name of 1 to 64 characters of UTF-8 text with no control character and no invisible
// character that turns or hides the text around it; the reason begins with "the account name".
ArchiveResult CheckPortalUserName(const std::string& name);

// Adds the account with its password hashed, in one transaction. Refuses, with the reason and
// having written nothing, a bad name or password, a name already taken, a store account without
// stores, a head-office account with stores, a store given twice and a store the central
// database does not know.
ArchiveResult AddPortalUser(CentralSession& session, const PortalUser& user,
                            const std::string& password);

// Gives the account a new password; refused for a password CheckPassword refuses and for an
// account that does not exist.
ArchiveResult SetPortalPassword(CentralSession& session, const std::string& name,
                                const std::string& password);

// Removes the account and its stores; refused for an account that does not exist.
ArchiveResult RemovePortalUser(CentralSession& session, const std::string& name);

// Every account, in byte order of the names, without its password hash.
ArchiveResult ListPortalUsers(CentralSession& session, std::vector<PortalUser>& users);

// The account of that name, with its password hash, for a login and for each request; found is
// false when there is none. Only reads, so the portal's read-only role may call it.
ArchiveResult ReadPortalUser(CentralSession& session, const std::string& name, PortalUser& user,
                             bool& found);

} // namespace valdex
