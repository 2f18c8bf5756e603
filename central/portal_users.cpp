/*
 * Keeps the portal's accounts in two tables, one row per account and one per account and store.
 * Changes go through InTransaction, which makes the tables when they are missing, runs the change
 * and puts where() and the purpose before a failure's reason. Reads make no tables: TablesExist
 * lets them answer that there are no accounts. Joined rows come back one per store, and the
 * reading functions fold them into one PortalUser per account. ReadPortalUser fills in the
 * password hash, while ListPortalUsers leaves it empty.
 */
#include "portal_users.h"

#include "archive/central_values.h"
#include "known_store.h"
#include "password_hash.h"
#include "utf8_text.h"

#include <algorithm>
#include <array>
#include <set>

namespace valdex {
namespace {

constexpr std::size_t kLongestName = 64; // characters

// The two role words must match PortalRoleText and ReadPortalRole, or an insert is refused here or
// a row cannot be read back.
constexpr const char* kCreateUsers = "CREATE TABLE IF NOT EXISTS valdex_portal_users("
                                     " name text PRIMARY KEY,"
                                     " role text NOT NULL CHECK (role IN ('head-office', 'store')),"
                                     " password_hash text NOT NULL,"
                                     " changed_at timestamptz NOT NULL DEFAULT now())";
// Deleting or renaming an account carries over to its store rows, so kRemoveUser needs no second
// statement. The store column has no foreign key; AddPortalUser checks each store with
// CheckStoreKnown instead.
constexpr const char* kCreateUserStores =
    "CREATE TABLE IF NOT EXISTS valdex_portal_user_stores("
    " name text REFERENCES valdex_portal_users ON DELETE CASCADE ON UPDATE CASCADE,"
    " store text NOT NULL,"
    " PRIMARY KEY(name, store))";
// to_regclass gives null for a missing table where a plain SELECT would fail, and a failed
// statement would abort the transaction this runs in.
constexpr const char* kTablesExist = "SELECT to_regclass('valdex_portal_users') IS NOT NULL"
                                     " AND to_regclass('valdex_portal_user_stores') IS NOT NULL";

// No row comes back when the name is taken.
constexpr const char* kInsertUser =
    "INSERT INTO valdex_portal_users(name, role, password_hash) VALUES($1, $2, $3)"
    " ON CONFLICT(name) DO NOTHING RETURNING name";
constexpr const char* kInsertUserStore =
    "INSERT INTO valdex_portal_user_stores(name, store) VALUES($1, $2)";
// RETURNING lets the rows tell whether the account was there: none means the UPDATE matched
// nothing.
constexpr const char* kSetPassword =
    "UPDATE valdex_portal_users SET password_hash = $2, changed_at = now() WHERE name = $1"
    " RETURNING name";
constexpr const char* kRemoveUser =
    "DELETE FROM valdex_portal_users WHERE name = $1 RETURNING name";

// One row per account and store; "has" is f, and the store empty, for an account without one.
constexpr const char* kListUsers =
    "SELECT u.name, u.role, s.store IS NOT NULL, s.store"
    " FROM valdex_portal_users u LEFT JOIN valdex_portal_user_stores s USING(name)"
    " ORDER BY u.name COLLATE \"C\", s.store COLLATE \"C\"";
constexpr const char* kReadUser =
    "SELECT u.role, u.password_hash, s.store IS NOT NULL, s.store"
    " FROM valdex_portal_users u LEFT JOIN valdex_portal_user_stores s USING(name)"
    " WHERE u.name = $1 ORDER BY s.store COLLATE \"C\"";

constexpr const char* kOtherShape = "the server gave back rows of another shape";

// Characters that draw nothing yet change how the text around them shows: the soft hyphen,
// zero-width spaces and joiners, the marks and embeddings that turn text around, the line and
// paragraph separators, the byte order mark, the interlinear annotations and the tags.
bool IsInvisibleFormat(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    // Both ends belong to a range, so a single character stands as a range with equal ends.
    constexpr std::array<Range, 11> kRanges{{{0xAD, 0xAD},
                                             {0x61C, 0x61C},
                                             {0x180E, 0x180E},
                                             {0x200B, 0x200F},
                                             {0x2028, 0x202E},
                                             {0x2060, 0x2064},
                                             {0x2066, 0x206F},
                                             {0xFEFF, 0xFEFF},
                                             {0xFFF9, 0xFFFB},
                                             {0xE0001, 0xE0001},
                                             {0xE0020, 0xE007F}}};
    return std::any_of(kRanges.begin(), kRanges.end(),
                       [c](const Range& range) { return range.first <= c && c <= range.last; });
}

bool IsControl(char32_t c) {
    // These are the C0 controls, then DEL at 0x7F and the C1 controls.
    return c < 0x20 || (0x7F <= c && c <= 0x9F);
}

ArchiveResult CheckRoleAndStores(const PortalUser& user) {
    if (user.role == PortalRole::HeadOffice && !user.stores.empty())
        return {false, "a head-office account sees every store and takes none"};
    if (user.role == PortalRole::Store && user.stores.empty())
        return {false, "a store account needs at least one store"};
    // Given twice, a store would break the primary key of the store table; finding it here gives a
    // readable reason instead of the server's error.
    std::set<std::string> seen;
    for (const std::string& store : user.stores) {
        if (!seen.insert(store).second)
            return {false, "the store \"" + store + "\" is given twice"};
    }
    return {};
}

// Whether the account tables are there: the portal reads, and lists, before any account exists.
ArchiveResult TablesExist(CentralSession& session, bool& exist) {
    std::vector<SqlRow> rows;
    ArchiveResult result = session.run(kTablesExist, {}, &rows);
    if (!result.ok)
        return result;
    if (rows.size() != 1 || rows[0].size() != 1)
        return {false, kOtherShape};
    exist = rows[0][0] == "t";
    return {};
}

// Runs change inside BEGIN and COMMIT, after making the tables when they are missing, so that
// later changes need no right to create tables; anything refused rolls the whole of it back. The
// reason starts with where and what.
template <typename Change>
ArchiveResult InTransaction(CentralSession& session, const std::string& what, Change change) {
    const ArchiveResult result = RunInTransaction(session, [&session, &change] {
        bool exist = false;
        ArchiveResult step = TablesExist(session, exist);
        // exist is false when either table is missing, so both statements run, and IF NOT EXISTS
        // passes over a table that is already there.
        if (step.ok && !exist)
            step = session.run(kCreateUsers);
        if (step.ok && !exist)
            step = session.run(kCreateUserStores);
        if (step.ok)
            step = change();
        return step;
    });
    if (!result.ok)
        return {false, session.where() + ": " + what + result.reason};
    return {};
}

// Runs a statement that gives back the account's name when it touched the account.
ArchiveResult ChangeExisting(CentralSession& session, const char* sql,
                             const std::vector<std::string>& values) {
    std::vector<SqlRow> rows;
    ArchiveResult result = session.run(sql, values, &rows);
    // The statement ran well but touched no account; turning that into a failure makes the
    // transaction roll back.
    if (result.ok && rows.empty())
        return {false, "there is no such account"};
    return result;
}

} // namespace

const char* PortalRoleText(PortalRole role) {
    return role == PortalRole::HeadOffice ? "head-office" : "store";
}

std::optional<PortalRole> ReadPortalRole(std::string_view text) {
    // The match is exact, so "Store" with a capital gives nothing.
    if (text == "head-office")
        return PortalRole::HeadOffice;
    if (text == "store")
        return PortalRole::Store;
    return std::nullopt;
}

ArchiveResult CheckPortalUserName(const std::string& name) {
    std::u32string characters;
    if (name.empty())
        return {false, "the account name is empty"};
    if (!DecodeUtf8(name, characters))
        return {false, "the account name is not UTF-8 text"};
    // The limit counts decoded characters, not bytes: 64 characters of two bytes each still pass.
    if (characters.size() > kLongestName)
        return {false,
                "the account name is longer than " + std::to_string(kLongestName) + " characters"};
    for (const char32_t c : characters) {
        if (IsControl(c))
            return {false, "the account name has a control character"};
        if (IsInvisibleFormat(c))
            return {false, "the account name has an invisible character that changes how the "
                           "text around it shows"};
    }
    return {};
}

ArchiveResult AddPortalUser(CentralSession& session, const PortalUser& user,
                            const std::string& password) {
    const std::string what = "cannot add the account \"" + user.name + "\": ";
    ArchiveResult checked = CheckPortalUserName(user.name);
    if (checked.ok)
        checked = CheckRoleAndStores(user);
    if (!checked.ok)
        return {false, what + checked.reason};
    std::string hash;
    // HashPassword also checks the password's length. Hashing is slow on purpose, so it is done
    // before the transaction opens and no lock is held meanwhile.
    if (const CentralResult hashed = HashPassword(password, hash); !hashed.ok)
        return {false, what + hashed.reason};
    return InTransaction(session, what, [&]() -> ArchiveResult {
        std::vector<SqlRow> rows;
        ArchiveResult result =
            session.run(kInsertUser, {user.name, PortalRoleText(user.role), hash}, &rows);
        // ON CONFLICT DO NOTHING turns a taken name into a success without a row, so the empty
        // result has to be made a failure here.
        if (result.ok && rows.empty())
            return {false, "an account of that name exists"};
        // The account's row goes in first because each store row refers to it. After a failure the
        // remaining turns do nothing, so result keeps the first reason.
        for (const std::string& store : user.stores) {
            if (result.ok)
                result = CheckStoreKnown(session, store);
            if (result.ok)
                result = session.run(kInsertUserStore, {user.name, store});
        }
        return result;
    });
}

ArchiveResult SetPortalPassword(CentralSession& session, const std::string& name,
                                const std::string& password) {
    const std::string what = "cannot change the password of \"" + name + "\": ";
    std::string hash;
    if (const CentralResult hashed = HashPassword(password, hash); !hashed.ok)
        return {false, what + hashed.reason};
    return InTransaction(session, what, [&] {
        return ChangeExisting(session, kSetPassword, {name, hash});
    });
}

ArchiveResult RemovePortalUser(CentralSession& session, const std::string& name) {
    return InTransaction(session, "cannot remove the account \"" + name + "\": ", [&] {
        return ChangeExisting(session, kRemoveUser, {name});
    });
}

ArchiveResult ListPortalUsers(CentralSession& session, std::vector<PortalUser>& users) {
    users.clear();
    const std::string what = session.where() + ": cannot list the accounts: ";
    bool exist = false;
    std::vector<SqlRow> rows;
    ArchiveResult result = TablesExist(session, exist);
    // Without the tables, rows stays empty and the call succeeds with no accounts.
    if (result.ok && exist)
        result = session.run(kListUsers, {}, &rows);
    if (!result.ok)
        return {false, what + result.reason};
    for (const SqlRow& row : rows) {
        // A row of the wrong width and an unknown role word end the same way. The width is tested
        // first, so row[1] is not read past the end of a short row.
        const std::optional<PortalRole> role =
            row.size() == 4 ? ReadPortalRole(row[1]) : std::nullopt;
        if (!role)
            return {false, what + kOtherShape};
        // The query orders by name, so an account's rows stand together: (x, A), (x, B), (y, none)
        // gives x with two stores and y with an empty list.
        if (users.empty() || users.back().name != row[0])
            users.push_back({row[0], *role, {}, {}});
        // The third column decides, not the text of the fourth, which means nothing when the join
        // found no store.
        if (row[2] == "t")
            users.back().stores.push_back(row[3]);
    }
    return {};
}

ArchiveResult ReadPortalUser(CentralSession& session, const std::string& name, PortalUser& user,
                             bool& found) {
    // Cleared first, so that it is false on each failure path as well.
    found = false;
    const std::string what = session.where() + ": cannot read the account \"" + name + "\": ";
    bool exist = false;
    std::vector<SqlRow> rows;
    ArchiveResult result = TablesExist(session, exist);
    if (result.ok && exist)
        result = session.run(kReadUser, {name}, &rows);
    if (!result.ok)
        return {false, what + result.reason};
    // Either there is no such account or the tables are missing; both are a success with found
    // left false.
    if (rows.empty())
        return {};
    // The role given here only fills the field: rows is not empty, so the loop sets the real one.
    PortalUser read{name, PortalRole::Store, {}, {}};
    for (const SqlRow& row : rows) {
        const std::optional<PortalRole> role =
            row.size() == 4 ? ReadPortalRole(row[0]) : std::nullopt;
        if (!role)
            return {false, what + kOtherShape};
        // The joined rows repeat the one account's role and hash, so setting them again changes
        // nothing.
        read.role = *role;
        read.passwordHash = row[1];
        if (row[2] == "t")
            read.stores.push_back(row[3]);
    }
    // user is set only after all rows have been read well; a failure leaves it as the caller had
    // it.
    user = std::move(read);
    found = true;
    return {};
}

} // namespace valdex
