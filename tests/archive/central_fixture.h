#pragma once

// What the central archive's tests share: a scratch folder with counts.sqlite open beside a
// fresh PostgreSQL server of the test's own.
#include "archive/central_archive.h"
#include "saved_run.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_zone_scope.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valdex::test {

// The local archive and the store both in UTC unless a test says otherwise, so an hour labelled
// in a unit frame of UTC keeps its label as local date and hour.
class CentralTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        const ArchiveResult opened = archive.open("counts.sqlite");
        ASSERT_TRUE(opened.ok) << opened.reason;
    }

    ArchiveResult forward(ForwardReport& report, const std::string& store = "north",
                          const std::string& zone = "UTC") {
        return forward(archive, store, zone, report);
    }
    ArchiveResult forward(CountArchive& from, const std::string& store, const std::string& zone,
                          ForwardReport& report) {
        return ForwardUnsentHours(from, {server.uri(), store, zone}, report);
    }

    std::string central(const std::string& sql) const {
        std::string output;
        EXPECT_TRUE(server.query(sql, output)) << output;
        return output;
    }

    std::int64_t unsent(const CountArchive& from) const {
        std::int64_t count = -1;
        EXPECT_TRUE(from.unsentCount(count).ok);
        return count;
    }

    TimeZoneScope utc{"UTC"};
    ScopedWorkDir dir;
    PostgresServer server;
    CountArchive archive;
};

// `count` hours of one count each, labelled one after another from (yearDay, hour) on.
inline std::vector<WrittenHour> HoursFrom(int yearDay, int hour, int count) {
    std::vector<WrittenHour> hours;
    for (int i = 0; i < count; ++i)
        hours.push_back({yearDay + (hour + i) / 24, (hour + i) % 24, 1, {}});
    return hours;
}

} // namespace valdex::test
