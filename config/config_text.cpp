#include "config_text.h"

#include "platform/exclusive_file.h"

#include <algorithm>
#include <climits>

namespace valdex {
namespace {

constexpr std::string_view kLineEnds = "\r\n";
constexpr std::string_view kEndMark = "#END";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool LoadConfigText(std::string& text) {
    std::string contents;
    if (!ReadFileExclusive(kConfigFileName, contents))
        return false;
    text = contents.substr(0, contents.find('\0'));
    return true;
}

std::string GetConfigValue(std::string_view text, std::string_view key) {
    const std::size_t keyAt = text.find(key);
    if (keyAt == std::string_view::npos)
        return {};
    const std::size_t start = keyAt + key.size();
    const std::size_t end = text.find_first_of(kLineEnds, start);
    if (end == std::string_view::npos)
        return {};
    return std::string(text.substr(start, end - start));
}

bool SetConfigValue(std::string& text, std::string_view value, std::string_view key) {
    const std::size_t keyAt = text.find(key);
    if (keyAt != std::string::npos) {
        const std::size_t start = keyAt + key.size();
        // A value that runs to the end of the text is replaced up to that end.
        const std::size_t end = std::min(text.find_first_of(kLineEnds, start), text.size());
        text.replace(start, end - start, value);
        return true;
    }
    const std::size_t endMarkAt = text.find(kEndMark);
    if (endMarkAt != std::string::npos)
        text.insert(endMarkAt, std::string(key) + std::string(value) + "\r\n");
    return false;
}

int AtoI(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        magnitude = std::min(magnitude * 10 + (text[pos] - '0'), limit);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace valdex
