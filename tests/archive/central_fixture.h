#pragma once

// What the central archive's tests share: the process's time zone set for a while, and a scratch
// folder with counts.sqlite open beside a fresh PostgreSQL server of the test's own.
#include "archive/central_archive.h"
#include "saved_run.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valdex::test {

// Sets the process's time zone (TZ), the one the local archive dates hours in, for the object's
// life, then restores the one before.
class ScopedTimeZone final {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ"))
            m_before = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_before)
            ::setenv("TZ", m_before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> m_before;
};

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

    ScopedTimeZone utc{"UTC"};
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
