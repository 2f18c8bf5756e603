// The portal's accounts on a real PostgreSQL server of the test's own: adding them with their
// role and stores, refusing what may not be, changing passwords, removing and listing them, and
// reading one for a login.
#include "archive/central_schema.h"
#include "central/password_hash.h"
#include "central/portal_users.h"
#include "tests/central/central_database_test.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex {
namespace {

using Role = PortalRole;

// 21 characters, so it passes the minimum of 10 for a new password.
constexpr const char* kPassword = "correct horse battery";

TEST(PortalUserNameTest, TakesPrintableUtf8OfUpTo64Characters) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // nullptr: taken
    };
    // The euro sign takes three bytes, so this name is 192 bytes long and still taken: the limit
    // of 64 counts characters.
    std::string sixtyFourEuros;
    for (int i = 0; i < 64; ++i)
        sixtyFourEuros += "\xE2\x82\xAC";
    // EB alone is a Latin-1 letter, and C0 AF is an overlong form of the slash, which UTF-8
    // forbids. C2 85 is valid UTF-8, but for the control character U+0085. The NUL case gives its
    // length, because the string would otherwise end at the NUL. The last two hold U+202E and
    // U+200B, which show nothing themselves but can make two different names look alike.
    const Case cases[] = {
        {"Plain", "anna", nullptr},
        {"SpacesAndQuotes", "Anna O'Brien \"HQ\"", nullptr},
        {"Accented", "Zo\xC3\xAB", nullptr},
        {"SixtyFourCharactersOf192Bytes", sixtyFourEuros, nullptr},
        {"Empty", "", "the account name is empty"},
        {"SixtyFive", std::string(65, 'a'), "the account name is longer than 64 characters"},
        {"NotUtf8", "Zo\xEB", "the account name is not UTF-8 text"},
        {"Overlong", "\xC0\xAF", "the account name is not UTF-8 text"},
        {"Tab", "anna\tadmin", "the account name has a control character"},
        {"LineBreak", "anna\nadmin", "the account name has a control character"},
        {"Delete", "anna\x7F", "the account name has a control character"},
        {"C1Control", "anna\xC2\x85", "the account name has a control character"},
        {"Nul", std::string("anna\0x", 6), "the account name has a control character"},
        {"RightToLeftOverride", "anna\xE2\x80\xAEnimda",
         "the account name has an invisible character that changes how the text around it "
         "shows"},
        {"ZeroWidthSpace", "an\xE2\x80\x8Bna",
         "the account name has an invisible character that changes how the text around it "
         "shows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveResult checked = CheckPortalUserName(c.text);
        EXPECT_EQ(checked.ok, c.reason == nullptr) << checked.reason;
        if (c.reason != nullptr) {
            EXPECT_EQ(checked.reason, c.reason);
        }
    }
}

// A central database of the current schema with three stores, and no account yet.
class PortalUsersTest : public test::CentralDatabaseTest {
  protected:
    void SetUp() override {
        test::CentralDatabaseTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from there, so without this check
        // the INSERT would run on a database that may not be up.
        if (HasFatalFailure())
            return;
        // An account can only be given stores that are in this table. The third name has an
        // accent, a space and quotes, so the tests also show that such names come back unchanged.
        central("INSERT INTO valdex_stores(store, time_zone) VALUES('North', 'UTC'),"
                " ('South', 'UTC'), ('Caf\xC3\xA9 \"Ost\"', 'Europe/Berlin')");
    }

    // Both tables' rows: each account's name and role, then each account's stores.
    std::string accounts() const {
        // Comparing this text before and after a call shows a change in either table. An account
        // without stores adds nothing after the bar: "anna head-office|".
        return central("SELECT name || ' ' || role FROM valdex_portal_users ORDER BY name") + "|" +
               central("SELECT name || ' ' || store FROM valdex_portal_user_stores"
                       " ORDER BY name, store");
    }

    // A failed ASSERT here ends only this function; the calling test goes on.
    void add(const PortalUser& user, const std::string& password = kPassword) {
        const ArchiveResult added = AddPortalUser(*session, user, password);
        ASSERT_TRUE(added.ok) << added.reason;
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT; after a failed read
    // the test still gets whatever is in the vector.
    std::vector<PortalUser> listed() {
        std::vector<PortalUser> users;
        const ArchiveResult result = ListPortalUsers(*session, users);
        EXPECT_TRUE(result.ok) << result.reason;
        return users;
    }
};

// "name role store store", one account each, as ListPortalUsers gives them.
std::vector<std::string> Lines(const std::vector<PortalUser>& users) {
    std::vector<std::string> lines;
    for (const PortalUser& user : users) {
        std::string line = user.name + " " + PortalRoleText(user.role);
        for (const std::string& store : user.stores)
            line += " " + store;
        // The list must not hand out hashes; a login gets its hash through ReadPortalUser.
        EXPECT_TRUE(user.passwordHash.empty());
        lines.push_back(line);
    }
    return lines;
}

TEST_F(PortalUsersTest, AddsAccountsOfBothRolesAndListsThem) {
    // Before the first account there are no tables, and so no accounts.
    EXPECT_TRUE(listed().empty());
    // This first add has to make the two account tables as well, and the queries further down rely
    // on them.
    add({"anna", Role::HeadOffice, {}, {}});
    // The stores go in with South first and must come back in the order of their names.
    add({"ben", Role::Store, {}, {"South", "Caf\xC3\xA9 \"Ost\"", "North"}});
    EXPECT_EQ(Lines(listed()),
              (std::vector<std::string>{"anna head-office",
                                        "ben store Caf\xC3\xA9 \"Ost\" North South"}));

    // The password is kept only as an Argon2id hash, and the login reads it back.
    EXPECT_EQ(central("SELECT count(*) FROM valdex_portal_users"
                      " WHERE password_hash LIKE '$argon2id$%' AND strpos(password_hash, '" +
                      std::string(kPassword) + "') = 0"),
              "2");
    PortalUser user;
    bool found = false;
    // A missing name is no error: ok tells whether the read worked, found whether there is such an
    // account.
    const ArchiveResult read = ReadPortalUser(*session, "ben", user, found);
    ASSERT_TRUE(read.ok) << read.reason;
    ASSERT_TRUE(found);
    EXPECT_EQ(user.name, "ben");
    EXPECT_EQ(user.role, Role::Store);
    EXPECT_EQ(user.stores, (std::vector<std::string>{"Caf\xC3\xA9 \"Ost\"", "North", "South"}));
    EXPECT_TRUE(PasswordMatches(kPassword, user.passwordHash));
    EXPECT_FALSE(PasswordMatches("correct horse battery staple", user.passwordHash));

    // user still holds ben's values here, so the read must replace them: stores left over from ben
    // would fail the check below.
    ASSERT_TRUE(ReadPortalUser(*session, "anna", user, found).ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(user.role, Role::HeadOffice);
    EXPECT_TRUE(user.stores.empty());
    // Names are told apart by case, so "Anna" is another account, and one that does not exist.
    ASSERT_TRUE(ReadPortalUser(*session, "Anna", user, found).ok);
    EXPECT_FALSE(found);
}

// A refused account, before or at the database, leaves every account as it was.
TEST_F(PortalUsersTest, AnAccountThatMayNotBeIsRefusedWithTheReasonAndWritesNothing) {
    add({"anna", Role::Store, {}, {"North"}});
    // Every case is compared with this same text, so rows left behind by a refused account would
    // show at once.
    const std::string before = accounts();
    struct Case {
        const char* name;
        PortalUser user;
        const char* password;
        const char* reason;
    };
    // In UnknownStoreAfterAKnownOne the first store is good and the second is not, so an account
    // written piece by piece and not rolled back would leave rows behind. StoreTwice has another
    // store between the two equal ones, so comparing neighbours in the given order would miss it.
    const Case cases[] = {
        {"NameTaken",
         {"anna", Role::HeadOffice, {}, {}},
         kPassword,
         "cannot add the account \"anna\": an account of that name exists"},
        {"StoreAccountWithoutStores",
         {"ben", Role::Store, {}, {}},
         kPassword,
         "cannot add the account \"ben\": a store account needs at least one store"},
        {"HeadOfficeWithStores",
         {"ben", Role::HeadOffice, {}, {"North"}},
         kPassword,
         "cannot add the account \"ben\": a head-office account sees every store and takes none"},
        {"UnknownStoreAfterAKnownOne",
         {"ben", Role::Store, {}, {"North", "West"}},
         kPassword,
         "cannot add the account \"ben\": no store named \"West\"; stores appear once they "
         "forward"},
        {"StoreTwice",
         {"ben", Role::Store, {}, {"North", "South", "North"}},
         kPassword,
         "cannot add the account \"ben\": the store \"North\" is given twice"},
        {"BadName",
         {"ben\n", Role::HeadOffice, {}, {}},
         kPassword,
         "cannot add the account \"ben\n\": the account name has a control character"},
        {"ShortPassword",
         {"ben", Role::HeadOffice, {}, {}},
         "123456789",
         "cannot add the account \"ben\": the password is shorter than 10 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveResult refused = AddPortalUser(*session, c.user, c.password);
        EXPECT_FALSE(refused.ok);
        // Only the end is compared, so the reason may have other text ahead of it.
        EXPECT_TRUE(refused.reason.ends_with(c.reason)) << refused.reason;
        EXPECT_EQ(accounts(), before);
    }
}

TEST_F(PortalUsersTest, NamesWithQuotesOrSqlAreStoredAsGiven) {
    // Quotes, a placeholder, a backslash and LIKE wildcards would change a statement or pattern
    // made by pasting the name in; here they must count as plain text. The last name ends in a
    // character of four bytes in UTF-8.
    const std::vector<std::string> names = {"O'Brien", "x'); DROP TABLE valdex_portal_users; --",
                                            "\"; DELETE FROM valdex_stores; --", "$1 \\ %_",
                                            "Zo\xC3\xAB \xF0\x9F\x9B\x92"};
    for (const std::string& name : names)
        add({name, Role::Store, {}, {"North"}});
    std::vector<std::string> listedNames;
    for (const PortalUser& user : listed())
        listedNames.push_back(user.name);
    std::vector<std::string> sorted = names;
    // std::sort compares bytes, so the list must come in byte order: the double quote (22), $
    // (24), O (4F), Z (5A), x (78). A dictionary order would put x before Z.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listedNames, sorted);
    for (const std::string& name : names) {
        PortalUser user;
        bool found = false;
        ASSERT_TRUE(ReadPortalUser(*session, name, user, found).ok);
        EXPECT_TRUE(found) << name;
    }
    // Still the three stores of SetUp: the DELETE inside the third name was not run.
    EXPECT_EQ(central("SELECT count(*) FROM valdex_stores"), "3");
}

TEST_F(PortalUsersTest, APasswordChangesAndARemovedAccountTakesItsStores) {
    add({"anna", Role::HeadOffice, {}, {}});
    add({"ben", Role::Store, {}, {"North", "South"}});
    PortalUser before;
    bool found = false;
    ASSERT_TRUE(ReadPortalUser(*session, "anna", before, found).ok);

    ArchiveResult result = SetPortalPassword(*session, "anna", "a new and longer one");
    ASSERT_TRUE(result.ok) << result.reason;
    PortalUser after;
    ASSERT_TRUE(ReadPortalUser(*session, "anna", after, found).ok);
    // The salt makes a new hash differ even for the same password, so this shows only that the
    // hash was replaced; the next two checks show which password now counts.
    EXPECT_NE(after.passwordHash, before.passwordHash);
    EXPECT_TRUE(PasswordMatches("a new and longer one", after.passwordHash));
    EXPECT_FALSE(PasswordMatches(kPassword, after.passwordHash));

    // The length rule for new accounts holds for a changed password too.
    result = SetPortalPassword(*session, "anna", "short");
    EXPECT_EQ(result.reason,
              "cannot change the password of \"anna\": the password is shorter than 10 characters");
    // An UPDATE that matches no row is not an error in SQL, so the call has to notice a missing
    // account and report it.
    result = SetPortalPassword(*session, "carl", "a new and longer one");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(
        result.reason.ends_with("cannot change the password of \"carl\": there is no such account"))
        << result.reason;

    result = RemovePortalUser(*session, "ben");
    ASSERT_TRUE(result.ok) << result.reason;
    // Nothing stands after the bar: ben's two store rows went with the account.
    EXPECT_EQ(accounts(), "anna head-office|");
    result = RemovePortalUser(*session, "ben");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(
        result.reason.ends_with("cannot remove the account \"ben\": there is no such account"))
        << result.reason;
    EXPECT_EQ(accounts(), "anna head-office|");
}

// The portal's role only reads: it finds the accounts without making or changing anything.
TEST_F(PortalUsersTest, AReadOnlyRoleReadsAccountsButChangesNone) {
    // A PostgreSQL role belongs to the whole server, not to one database, so its name must still
    // be free there. LOGIN lets a session connect as it; no right on the account tables is given
    // yet.
    central("CREATE ROLE portal LOGIN");
    const std::unique_ptr<CentralSession> portal = openSession("portal");
    ASSERT_TRUE(portal);
    PortalUser user;
    // Starts as true, so the check below fails unless the read sets it to false.
    bool found = true;
    // The account tables do not exist yet, and the read must take that as "no such account"
    // instead of failing.
    ArchiveResult result = ReadPortalUser(*portal, "anna", user, found);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_FALSE(found);

    // The fixture's own session adds the account, which makes the tables; GRANT needs them to
    // exist, so it has to come after.
    add({"anna", Role::Store, {}, {"South"}});
    central("GRANT SELECT ON valdex_portal_users, valdex_portal_user_stores TO portal");
    result = ReadPortalUser(*portal, "anna", user, found);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(found);
    EXPECT_EQ(user.stores, std::vector<std::string>{"South"});

    result = SetPortalPassword(*portal, "anna", "a new and longer one");
    EXPECT_FALSE(result.ok);
    // The words are PostgreSQL's own, so this shows that the server refused the change for want of
    // a right and that its message reaches the caller.
    EXPECT_NE(result.reason.find("permission denied"), std::string::npos) << result.reason;
    // Read back through the fixture's session: the old password must still match after the refused
    // change.
    ASSERT_TRUE(ReadPortalUser(*session, "anna", user, found).ok);
    EXPECT_TRUE(PasswordMatches(kPassword, user.passwordHash));
}

// Once the tables exist, a role that may only read and write them changes accounts; no right to
// create tables is needed after the first account.
TEST_F(PortalUsersTest, OnceTheTablesExistChangesNeedNoRightToCreateTables) {
    // Added through the fixture's session, so the tables are there before clerk makes its changes.
    add({"anna", Role::HeadOffice, {}, {}});
    // SELECT on valdex_stores is needed to check that a store is known. CREATE TABLE IF NOT EXISTS
    // asks for the right to create even when the table is there, so the calls below must not
    // depend on running it.
    central("CREATE ROLE clerk LOGIN;"
            "GRANT SELECT ON valdex_stores TO clerk;"
            "GRANT SELECT, INSERT, UPDATE, DELETE"
            " ON valdex_portal_users, valdex_portal_user_stores TO clerk");
    const std::unique_ptr<CentralSession> clerk = openSession("clerk");
    ASSERT_TRUE(clerk);
    ArchiveResult result = AddPortalUser(*clerk, {"ben", Role::Store, {}, {"North"}}, kPassword);
    ASSERT_TRUE(result.ok) << result.reason;
    result = SetPortalPassword(*clerk, "ben", "a new and longer one");
    ASSERT_TRUE(result.ok) << result.reason;
    result = RemovePortalUser(*clerk, "anna");
    ASSERT_TRUE(result.ok) << result.reason;
    // All three changes show here: ben was added with North, and anna, who had no stores, is gone.
    EXPECT_EQ(accounts(), "ben store|ben North");
}

} // namespace
} // namespace valdex
