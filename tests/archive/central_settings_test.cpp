// ARCHIVE= and STORE= of the ini: URIs read into what Qt's PostgreSQL driver takes, and the
// ones refused with their reason before any connection is tried.
#include "archive/central_archive.h"
#include "archive/central_uri.h"
#include "saved_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

TEST(CentralUriTest, ReadsTheUriIntoConnectionFields) {
    struct Case {
        const char* uri;
        CentralAddress address;
    };
    const Options defaultTimeout{{"connect_timeout", "5"}};
    const Case cases[] = {
        {"postgresql://valdex@db.example.com:5433/counts?sslmode=verify-full"
         "&sslrootcert=/etc/ssl/chain.pem",
         {"db.example.com",
          5433,
          "counts",
          "valdex",
          {{"sslmode", "verify-full"},
           {"sslrootcert", "/etc/ssl/chain.pem"},
           {"connect_timeout", "5"}}}},
        {"postgres://db.example.com", {"db.example.com", -1, "", "", defaultTimeout}},
        {"postgresql://", {"", -1, "", "", defaultTimeout}},
        {"postgresql:///counts?host=/run/postgresql&port=5434&connect_timeout=12",
         {"/run/postgresql", 5434, "counts", "", {{"connect_timeout", "12"}}}},
        {"postgresql://valdex@[::1]:5433/counts",
         {"::1", 5433, "counts", "valdex", defaultTimeout}},
        {"postgresql://store%40north@h/door%20counts",
         {"h", -1, "door counts", "store@north", defaultTimeout}},
        {"postgresql://h/db?user=north&dbname=other&application_name=valdex-north"
         "&target_session_attrs=read-write&sslcert=/c.pem&sslkey=/k.pem",
         {"h",
          -1,
          "other",
          "north",
          {{"application_name", "valdex-north"},
           {"target_session_attrs", "read-write"},
           {"sslcert", "/c.pem"},
           {"sslkey", "/k.pem"},
           {"connect_timeout", "5"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        CentralAddress address;
        const ArchiveResult read = ReadCentralUri(c.uri, address);
        ASSERT_TRUE(read.ok) << read.reason;
        EXPECT_EQ(address, c.address);
    }
}

TEST(CentralUriTest, RefusesWithTheReasonAndWithoutRepeatingThePassword) {
    struct Case {
        const char* uri;
        const char* reasonWords;
    };
    const Case cases[] = {
        {"", "is empty"},
        {"mysql://h/db", "must start with postgresql:// or postgres://"},
        {"postgresql:db", "must start with postgresql://"},
        {"PostgreSQL://h/db", "must start with postgresql://"},
        {"postgresql://valdex:secret@h/db", "~/.pgpass or in the file PGPASSFILE names"},
        {"postgresql://valdex:@h/db", "~/.pgpass"},
        {"postgresql://h/db?password=secret", "~/.pgpass"},
        {"postgresql://valdex:secret@h1,h2/db", "~/.pgpass"},
        {"postgresql://valdex:1234/secret@127.0.0.1/counts", "~/.pgpass"},
        {"postgresql://valdex:1234?secret@127.0.0.1/counts", "~/.pgpass"},
        {"postgresql://valdex:1234#secret@127.0.0.1/counts", "~/.pgpass"},
        {"postgresql://h:5432/db?user=secret@north", "write an '@' in a name or setting as %40"},
        {"postgresql://h1,h2/db", "not a valid URI"},
        {"postgresql://h:99999/db", "not a valid URI"},
        {"postgresql://h/db#secret", "'#' part"},
        {"postgresql://h/db\n", "control character"},
        {"postgresql://h/d%0Ab", "control character"},
        {"postgresql://h/db?options=-csecret", "\"options\", which is not one of: host, port"},
        {"postgresql://h/db?passfile=/tmp/secret", "\"passfile\", which is not one of"},
        {"postgresql://h/db?application_name=a%20b", "a space, quote, backslash, ';'"},
        {"postgresql://h/db?application_name=a'b", "a space, quote"},
        {"postgresql://h/db?application_name=a%22b", "a space, quote"},
        {"postgresql://h/db?sslkey=a%5Cb", "a space, quote"},
        {"postgresql://h/db?application_name=a;sslmode=disable", "a space, quote"},
        {"postgresql://h/db?application_name=a%09b", "a space, quote"},
        {"postgresql://h/db?sslmode", "no value for sslmode"},
        {"postgresql://h/db?sslmode=require&sslmode=disable", "sslmode twice"},
        {"postgresql://h/db?port=0", "not a number from 1 to 65535"},
        {"postgresql://h/db?port=65536", "not a number from 1 to 65535"},
        {"postgresql://h/db?port=54x", "not a number from 1 to 65535"},
        {"postgresql://h/db?connect_timeout=soon", "not a number of seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        CentralAddress address;
        const ArchiveResult read = ReadCentralUri(c.uri, address);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.reason.rfind("ARCHIVE ", 0), 0u) << read.reason;
        EXPECT_NE(read.reason.find(c.reasonWords), std::string::npos) << read.reason;
        EXPECT_EQ(read.reason.find("secret"), std::string::npos) << read.reason;
    }
}

// A store name is checked before the archive is looked at or a connection tried.
TEST(CentralStoreTest, RefusesAMissingLongOrControlledStoreName) {
    struct Case {
        std::string store;
        const char* reason; // empty: accepted
    };
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i)
        sixtyFour += "\xc3\xa4"; // 'ä': 64 characters in 128 bytes
    const Case cases[] = {
        {"north-7", ""},
        {sixtyFour, ""},
        {"", "STORE is empty"},
        {std::string(65, 'x'), "STORE is longer than 64 characters"},
        {sixtyFour + "x", "STORE is longer than 64 characters"},
        {"north\t7", "STORE has a control character"},
        {"north\x7f", "STORE has a control character"},
        {"north\xc2\x85", "STORE has a control character"},
        {"north\xff", "STORE is not UTF-8 text"},
        {"north\xe2\x80\xae"
         "7",
         "STORE has an invisible format character, U+202E"},
    };
    test::ScopedWorkDir dir;
    CountArchive empty;
    ASSERT_TRUE(empty.open("counts.sqlite").ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        ForwardReport report;
        // Nothing waits, so an accepted name returns without connecting to the unused server.
        const ArchiveResult result =
            ForwardUnsentHours(empty, {"postgresql://unused.invalid/db", c.store, "UTC"}, report);
        EXPECT_EQ(result.ok, c.reason[0] == '\0') << result.reason;
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
    }
}

// A refusal says how many hours wait, not 0, so the log tells what the setting holds back.
TEST(CentralSettingsRefusedTest, SaysHowManyHoursWait) {
    struct Case {
        const char* uri;
        const char* store;
        const char* reason;
    };
    const Case cases[] = {
        {"postgresql://valdex:secret@h/db", "north", "ARCHIVE must not hold a password"},
        {"postgresql://h/db", "", "STORE is empty"},
    };
    test::ScopedWorkDir dir;
    CountArchive archive;
    ASSERT_TRUE(archive.open("counts.sqlite").ok);
    test::SaveInNewRun(archive, 'a', {{10, 5, 11, {}}, {10, 6, 12, {}}}, Today{2024, 40});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        ForwardReport report;
        const ArchiveResult result = ForwardUnsentHours(archive, {c.uri, c.store, "UTC"}, report);
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
        EXPECT_EQ(report.waiting, 2);
        EXPECT_EQ(report.sent, 0);
    }
}

} // namespace
} // namespace valdex
