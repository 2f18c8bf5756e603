#pragma once

#include "form_fields.h"

#include <string>

namespace valdex {

// The longest period a page shows, in days.
inline constexpr int kLongestPeriodDays = 366;

// A period of local dates, "YYYY-MM-DD" both, from not after to.
struct Period {
    std::string from;
    std::string to;
};

// The period a page's address chooses with `from` and `to`; without them the 28 days that end
// the day before today ("YYYY-MM-DD"). A date that is not a calendar date, a period that ends
// before it starts or is longer than kLongestPeriodDays gives false and the reason.
bool ReadPeriod(const FormFields& fields, const std::string& today, Period& period,
                std::string& reason);

} // namespace valdex
