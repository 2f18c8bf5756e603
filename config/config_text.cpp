/*
 * Loads the configuration text and reads or replaces single values in it. Keys are found by plain
 * substring search, so the first match counts wherever it stands in a line, and reading and
 * writing settle on the same place.
 */
#include "config_text.h"

#include "platform/exclusive_file.h"

#include <algorithm>
#include <climits>

namespace valdex {
namespace {

constexpr std::string_view kLineEnds = "\r\n";
constexpr std::string_view kEndMark = "#END";

} // namespace

FileResult LoadConfigText(std::string& text) {
    std::string contents;
    FileResult read = ReadFileExclusive(kConfigFileName, contents);
    // Without a NUL, find gives npos and substr keeps everything. On a failed read the caller's
    // text stays untouched.
    if (read.ok)
        text = contents.substr(0, contents.find('\0'));
    return read;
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
    // With "#END" in the text, key "STORE=" and value "12" put the line "STORE=12" before it; the
    // result is false whether or not a line was inserted.
    const std::size_t endMarkAt = text.find(kEndMark);
    if (endMarkAt != std::string::npos)
        text.insert(endMarkAt, std::string(key) + std::string(value) + "\r\n");
    return false;
}

} // namespace valdex
