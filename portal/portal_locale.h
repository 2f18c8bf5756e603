#pragma once

#include "central/chain_health.h"

#include <QLocale>
#include <cstdint>
#include <string>

namespace valdex {

// Numbers and dates as the reader's language writes them: the first language of the browser's
// Accept-Language that Qt knows, else English.
class PortalLocale final {
  public:
    explicit PortalLocale(const std::string& acceptLanguage);

    // The html element's lang, e.g. "de".
    std::string language() const;
    std::string number(std::int64_t value) const;
    std::string decimal(double value, int digits) const;
    // "+12.5 %" or its local form; a change is always signed.
    std::string change(double percent) const;
    // A "YYYY-MM-DD" date in the locale's short form; anything else as given.
    std::string date(const std::string& isoDate) const;
    // The short name of an ISO weekday, 1 Monday .. 7 Sunday.
    std::string weekday(int isoWeekday) const;
    // An instant in UTC, in the locale's short date and time, with "UTC" after it.
    std::string utcTime(UnixTime instant) const;

  private:
    QLocale m_locale;
};

} // namespace valdex
