#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace valdex::test {

// Runs a test's body under a real zone of the system's database (TZ=Europe/Berlin, ...) and
// puts the zone the process had back afterwards.
class TimeZoneScope final {
  public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* before = std::getenv("TZ"))
            m_before = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope() {
        if (m_before)
            ::setenv("TZ", m_before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

  private:
    std::optional<std::string> m_before;
};

} // namespace valdex::test
