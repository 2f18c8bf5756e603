/*
 * Converts between calendar dates and day or second counts by integer arithmetic alone, using no
 * time zone or system call. Both directions count days in 400-year eras of 146097 days that begin
 * on 1 March, and floor division keeps them right before 1970. The date reader stands apart and
 * only checks the text's form and ranges.
 */
#include "civil_time.h"

namespace valdex {

// Howard Hinnant's days-from-civil: years counted from March, so the leap day comes last.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: April gives
    // 155 / 5 = 31, May 308 / 5 = 61.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so the latter comes out as 0.
    return era * 146097 + dayOfEra - 719468;
}

// Fields out of their range roll over into the next larger one, as mktime does.
CalTime NaiveSeconds(std::int64_t year, int month, int day, int hour, int minute, int second) {
    const std::int64_t monthsFromJanuary = static_cast<std::int64_t>(month) - 1;
    // Month 14 gives 13 months, so one year over and February; month 0 gives -1, so December of
    // the year before.
    const std::int64_t yearsOver = FloorDiv(monthsFromJanuary, 12);
    const int monthInYear = static_cast<int>(monthsFromJanuary - yearsOver * 12) + 1;
    return DaysFromCivil(year + yearsOver, monthInYear, 1) * 86400 +
           (static_cast<std::int64_t>(day) - 1) * 86400 + static_cast<std::int64_t>(hour) * 3600 +
           static_cast<std::int64_t>(minute) * 60 + second;
}

NaiveFields ToNaiveFields(CalTime seconds) {
    // Flooring keeps inDay within 0 to 86399: second -1 is day -1 at 23:59:59.
    const std::int64_t days = FloorDiv(seconds, 86400);
    const std::int64_t inDay = seconds - days * 86400;
    // The inverse of DaysFromCivil.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = FloorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    // Takes the leap days out before dividing by 365; the last term keeps the era's final day,
    // 146096, in year 399 instead of 400.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    NaiveFields fields;
    fields.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    fields.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February end a March-based year, so they belong to the next calendar year.
    fields.year = yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0);
    fields.hour = static_cast<int>(inDay / 3600);
    fields.minute = static_cast<int>(inDay % 3600 / 60);
    fields.second = static_cast<int>(inDay % 60);
    fields.yearDay = static_cast<int>(days - DaysFromCivil(fields.year, 1, 1));
    return fields;
}

std::optional<CivilDate> ReadIsoDate(std::string_view text) {
    constexpr std::string_view kForm = "dddd-dd-dd";
    // The equal length lets one index serve both strings and holds the year to four digits, so no
    // field can overflow.
    if (text.size() != kForm.size())
        return std::nullopt;
    int fields[3] = {};
    int field = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kForm[i] == '-') {
            if (text[i] != '-')
                return std::nullopt;
            ++field;
        } else if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        } else {
            fields[field] = fields[field] * 10 + (text[i] - '0');
        }
    }
    const CivilDate date{fields[0], fields[1], fields[2]};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
        return std::nullopt;
    return date;
}

} // namespace valdex
