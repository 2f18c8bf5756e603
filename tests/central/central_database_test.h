#pragma once

// A central database of the current schema, in a PostgreSQL server of the test's own, with a
// session on it as the owner.
#include "archive/central_schema.h"
#include "tests/support/postgres_server.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

class CentralDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        session = openSession();
        ASSERT_TRUE(session);
        const ArchiveResult prepared = PrepareCentralSchema(*session);
        ASSERT_TRUE(prepared.ok) << prepared.reason;
    }

    std::unique_ptr<CentralSession> openSession(const std::string& role = PostgresServer::kRole) {
        CentralAddress address;
        EXPECT_TRUE(ReadCentralUri(server.uri(role), address).ok);
        constexpr std::chrono::seconds kAllowed{30};
        auto opened = std::make_unique<CentralSession>(
            address, SessionLimits{std::chrono::steady_clock::now() + kAllowed, kAllowed, -1});
        const ArchiveResult result = opened->open();
        EXPECT_TRUE(result.ok) << result.reason;
        return result.ok ? std::move(opened) : nullptr;
    }

    // The rows of sql run as the superuser, one a line, columns joined by '|'.
    std::string central(const std::string& sql) const {
        std::string output;
        EXPECT_TRUE(server.query(sql, output)) << output;
        return output;
    }

    PostgresServer server;
    std::unique_ptr<CentralSession> session;
};

} // namespace valdex::test
