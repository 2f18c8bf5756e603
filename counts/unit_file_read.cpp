#include "unit_file_read.h"

#include "leading_digits.h"

#include <algorithm>

namespace valdex {
namespace {

// The dump's framing, as ParseDump reads it: the head before the first hour line, and in a raw
// file the tail that ends at the prompt.
constexpr std::size_t kHeadLength = 17;
constexpr std::size_t kTailLength = 4;
constexpr char kPrompt = '>';

constexpr std::size_t kMostDayDigits = 3;
constexpr std::size_t kMostHourDigits = 2;
// Nine digits always fit an int.
constexpr std::size_t kMostCountDigits = 9;
constexpr int kLastDay = 365;
constexpr int kLastHour = 23;

// The value of a run of digits short enough to fit an int.
int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Text without control characters other than TAB, such as ":00" after an hour.
bool IsPlainText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

std::string_view TrimLeadingSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\v\f");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Reads day, TAB, hour, TAB, count into `hour`; nothing when it is an hour line, else why not.
std::string ReadHourLine(std::string_view line, FileHour& hour) {
    const auto firstTab = line.find('\t');
    const auto secondTab =
        firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos)
        return "not an hour line (day, TAB, hour, TAB, count)";
    const std::string_view day = line.substr(0, firstTab);
    const std::string_view hourField = line.substr(firstTab + 1, secondTab - firstTab - 1);
    const std::string_view count = line.substr(secondTab + 1);

    if (day.empty() || day.size() > kMostDayDigits || LeadingDigits(day) != day.size() ||
        Number(day) > kLastDay)
        return "the day is not a number from 0 to 365";
    const std::size_t hourDigits = LeadingDigits(hourField);
    if (hourDigits == 0 || hourDigits > kMostHourDigits ||
        !IsPlainText(hourField.substr(hourDigits)) ||
        Number(hourField.substr(0, hourDigits)) > kLastHour)
        return "the hour is not a number from 0 to 23";
    const std::size_t countDigits = LeadingDigits(count);
    const std::string_view mark = count.substr(countDigits);
    if (countDigits == 0 || (!mark.empty() && (mark.front() != '\t' || !IsPlainText(mark))))
        return "the count is not a number";
    if (countDigits > kMostCountDigits)
        return "the count has more than 9 digits";

    hour.day = Number(day);
    hour.hour = Number(hourField.substr(0, hourDigits));
    hour.count = Number(count.substr(0, countDigits));
    return {};
}

} // namespace

UnitFileHours ReadUnitFileHours(std::string_view text) {
    UnitFileHours result;
    std::size_t end = text.size();
    if (!text.empty() && text.back() == kPrompt)
        end = text.size() >= kHeadLength + kTailLength ? text.size() - kTailLength : 0;

    std::size_t start = 0;
    for (int line = 1; start < end; ++line) {
        const std::size_t found = text.find_first_of("\r\n", start);
        const std::size_t lineEnd = std::min(found, end);
        // The head is no hour line, even where it ends in the middle of one.
        if (lineEnd > kHeadLength) {
            const std::size_t from = std::max(start, kHeadLength);
            const std::string_view content = TrimLeadingSpace(text.substr(from, lineEnd - from));
            if (!content.empty()) {
                FileHour hour;
                hour.line = line;
                std::string why = ReadHourLine(content, hour);
                if (!why.empty())
                    return {false, line, std::move(why), {}};
                result.hours.push_back(hour);
            }
        }
        if (found >= end)
            break;
        const bool crlf = text[found] == '\r' && found + 1 < text.size() && text[found + 1] == '\n';
        start = found + (crlf ? 2 : 1);
    }
    return result;
}

} // namespace valdex
