#include "dump_parse.h"

#include "config/atoi.h"

namespace valdex {
namespace {

constexpr std::size_t kHeadLength = 17;
constexpr std::size_t kTailLength = 4;
// Shorter texts hold no entry line worth reading.
constexpr std::size_t kMinLength = 23;
constexpr int kPowerOutCount = 255;

void SkipPastTab(std::string_view& body) {
    const auto tab = body.find('\t');
    if (tab != std::string_view::npos)
        body.remove_prefix(tab + 1);
}

std::string_view TrimLeadingSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Version "2" marks a power-out entry with three count digits, TAB, X.
bool HasPowerOutMark(std::string_view field) {
    return field.size() >= 5 && field[3] == '\t' && field[4] == 'X';
}

bool IsValid(const DumpEntry& entry, BoxVersion version) {
    return entry.day >= 0 && entry.day <= 365 && entry.hour >= 0 && entry.hour <= 23 &&
           entry.count >= 0 && (version != BoxVersion::One || entry.count <= kPowerOutCount);
}

// Reads one entry from the front of `body` and moves `body` to the next line (or empties it).
DumpEntry ReadEntry(std::string_view& body, BoxVersion version) {
    DumpEntry entry;
    const auto dayEnd = body.find('\t');
    if (dayEnd != std::string_view::npos) {
        entry.day = AtoI(body.substr(0, dayEnd));
        body.remove_prefix(dayEnd + 1);
    }
    entry.hour = AtoI(body.substr(0, 2));
    SkipPastTab(body);

    const auto lineEnd = body.find_first_of("\r\n");
    if (version == BoxVersion::One) {
        entry.count = AtoI(body.substr(0, lineEnd));
        entry.powerOut = entry.count == kPowerOutCount;
    } else {
        entry.count = AtoI(body.substr(0, 3));
        entry.powerOut = HasPowerOutMark(body);
    }
    // Blank lines and indentation never make entries.
    body = lineEnd == std::string_view::npos ? std::string_view{}
                                             : TrimLeadingSpace(body.substr(lineEnd));
    return entry;
}

} // namespace

std::optional<BoxVersion> ParseBoxVersion(std::string_view text) {
    if (text == "1")
        return BoxVersion::One;
    if (text == "2")
        return BoxVersion::Two;
    return std::nullopt;
}

std::string_view DumpHead(std::string_view text) {
    return text.substr(0, kHeadLength);
}

ParseStatus ParseDump(std::string_view text, std::optional<BoxVersion> version, EntryList& list) {
    if (text.size() < kMinLength)
        return ParseStatus::TooShort;
    // The count of an unknown format cannot be read.
    if (!version)
        return ParseStatus::Rejected;

    std::string_view body = text.substr(kHeadLength, text.size() - kHeadLength - kTailLength);
    int read = 0;
    while (!body.empty() && read < EntryList::kMaxDumped) {
        const DumpEntry entry = ReadEntry(body, *version);
        if (!IsValid(entry, *version))
            return ParseStatus::Rejected;
        list.at[static_cast<std::size_t>(read++)] = entry;
    }
    list.dumped = read;
    list.start = 0;
    list.end = read;
    return ParseStatus::Parsed;
}

} // namespace valdex
