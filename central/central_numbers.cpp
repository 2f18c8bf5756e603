/*
 * Reads whole numbers within given limits and words the reasons for refused settings.
 */
#include "central_numbers.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace valdex {

bool ReadWholeNumber(const std::string& text, int low, int high, int& number) {
    // Ten digits cannot overflow a long long, and no range here needs more.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Only digits are left, at most 9999999999, so from_chars cannot fail. The range is tested
    // before the cast because such a value need not fit an int.
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high)
        return false;
    number = static_cast<int>(value);
    return true;
}

std::string NumberReason(const std::string& key, const std::string& text, int low, int high) {
    return key + ": not a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ": '" + text + "'";
}

std::string DatabaseReason(const std::string& uriReason) {
    constexpr std::string_view kArchiveKey = "ARCHIVE";
    // "ARCHIVE: x" becomes "database: x"; other reasons get the key put in front.
    if (uriReason.starts_with(kArchiveKey))
        return "database" + uriReason.substr(kArchiveKey.size());
    return "database: " + uriReason;
}

} // namespace valdex
