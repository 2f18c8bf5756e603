#include "dump_parse.h"

#include "config/atoi.h"
#include "leading_digits.h"

namespace valdex {
namespace {

constexpr std::size_t kHeadLength = 17;
constexpr std::size_t kTailLength = 4;
// Shorter texts hold no entry line worth reading.
constexpr std::size_t kMinLength = 23;
constexpr int kPowerOutCount = 255;
// Field widths: days 0 to 365, hours 0 to 23, version 1 counts 0 to 255, version 2 counts in
// three characters.
constexpr std::size_t kMostDayDigits = 3;
constexpr std::size_t kMostHourDigits = 2;
constexpr std::size_t kMostV1CountDigits = 3;
constexpr std::size_t kV2CountDigits = 3;
constexpr char kFieldSeparator = '\t';

// A field made of 1 to `most` digits and nothing else.
bool IsNumber(std::string_view field, std::size_t most) {
    return !field.empty() && field.size() <= most && LeadingDigits(field) == field.size();
}

// What the unit may put after a number that it reads no further: text without control
// characters other than TAB.
bool IsPlainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

// The hour is the number of the field's first two characters, which may be followed by text
// such as ":00", but not by a third digit.
bool IsHourField(std::string_view field) {
    const std::size_t digits = LeadingDigits(field);
    return digits >= 1 && digits <= kMostHourDigits && IsPlainText(field.substr(digits));
}

bool IsCountField(std::string_view field, BoxVersion version) {
    if (version == BoxVersion::One)
        return IsNumber(field, kMostV1CountDigits);
    return field.size() >= kV2CountDigits &&
           LeadingDigits(field.substr(0, kV2CountDigits)) == kV2CountDigits &&
           IsPlainText(field.substr(kV2CountDigits));
}

// Takes the text up to the next separator off the front of `line`; false without a separator.
bool TakeField(std::string_view& line, std::string_view& field) {
    const auto end = line.find(kFieldSeparator);
    if (end == std::string_view::npos)
        return false;
    field = line.substr(0, end);
    line.remove_prefix(end + 1);
    return true;
}

std::string_view TrimLeadingSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Version "2" marks a power-out entry with three count digits, TAB, X.
bool HasPowerOutMark(std::string_view field) {
    return field.size() >= 5 && field[3] == '\t' && field[4] == 'X';
}

bool IsInRange(const DumpEntry& entry, BoxVersion version) {
    return entry.day <= 365 && entry.hour <= 23 &&
           (version != BoxVersion::One || entry.count <= kPowerOutCount);
}

// One entry line without its line end: day, TAB, hour field, TAB, count field. A byte of line
// noise that lands in a line breaks this shape, so the line is refused rather than read as a
// wrong day, hour or count.
bool ReadEntryLine(std::string_view line, BoxVersion version, DumpEntry& entry) {
    std::string_view day;
    std::string_view hour;
    if (!TakeField(line, day) || !TakeField(line, hour))
        return false;
    const std::string_view count = line;
    if (!IsNumber(day, kMostDayDigits) || !IsHourField(hour) || !IsCountField(count, version))
        return false;

    entry.day = AtoI(day);
    entry.hour = AtoI(hour.substr(0, kMostHourDigits));
    if (version == BoxVersion::One) {
        entry.count = AtoI(count);
        entry.powerOut = entry.count == kPowerOutCount;
    } else {
        entry.count = AtoI(count.substr(0, kV2CountDigits));
        entry.powerOut = HasPowerOutMark(count);
    }
    entry.marks.outage = entry.powerOut;
    return IsInRange(entry, version);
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
    // The first entry line starts right after the head. White space there means stray bytes
    // ahead of the dump moved the head onto the unit's own line end.
    const std::string_view firstLine = TrimLeadingSpace(body);
    if (!firstLine.empty() && firstLine.size() != body.size())
        return ParseStatus::Rejected;
    body = firstLine;

    int read = 0;
    while (!body.empty() && read < EntryList::kMaxDumped) {
        const auto lineEnd = body.find_first_of("\r\n");
        DumpEntry entry;
        if (!ReadEntryLine(body.substr(0, lineEnd), *version, entry))
            return ParseStatus::Rejected;
        list.at[static_cast<std::size_t>(read++)] = entry;
        // Blank lines and indentation never make entries.
        body = lineEnd == std::string_view::npos ? std::string_view{}
                                                 : TrimLeadingSpace(body.substr(lineEnd));
    }
    list.dumped = read;
    list.start = 0;
    list.end = read;
    return ParseStatus::Parsed;
}

} // namespace valdex
