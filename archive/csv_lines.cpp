/*
 * Builds CSV rows by appending to a string the caller owns, so one buffer can serve a whole
 * export. AppendHourRow fixes the column order and has the other functions add their parts. The
 * unit and the date pass through quoting; numbers, flag words and the start time are appended
 * bare, being made here of characters that need no quotes.
 */
#include "csv_lines.h"

#include "platform/civil_time.h"

#include <array>
#include <charconv>

namespace valdex {
namespace {

// What OWASP names as the beginnings of a CSV field a spreadsheet may evaluate.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// Appends the number in at least `width` digits, with leading zeros.
void AppendDigits(long long number, int width, std::string& out) {
    // Enough for any long long: 19 digits and a sign.
    std::array<char, 24> digits{};
    const std::to_chars_result end =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    // Pads by the length to_chars produced: 7 at width 2 gets one zero and becomes 07, while a
    // longer number goes out whole.
    for (auto length = end.ptr - digits.data(); length < width; ++length)
        out += '0';
    out.append(digits.data(), end.ptr);
}

// The field, its apostrophe (if any) inside the quotes.
void AppendField(std::string_view prefix, std::string_view text, std::string& out) {
    // The prefix is left out of the test because callers pass nothing or an apostrophe, and
    // neither calls for quotes.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += prefix;
        out += text;
        return;
    }
    out += '"';
    out += prefix;
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendNumber(long long number, std::string& out) {
    AppendDigits(number, 1, out);
}

} // namespace

void AppendLocalStart(CalTime start, int utcOffsetMinutes, std::string& out) {
    const NaiveFields local = ToNaiveFields(start + CalTime{utcOffsetMinutes} * 60);
    AppendDigits(local.year, 4, out);
    out += '-';
    AppendDigits(local.month, 2, out);
    out += '-';
    AppendDigits(local.day, 2, out);
    out += 'T';
    AppendDigits(local.hour, 2, out);
    out += ':';
    AppendDigits(local.minute, 2, out);
    out += utcOffsetMinutes < 0 ? '-' : '+';
    // The sign is written separately because dividing a small negative offset loses it: -30 / 60
    // is 0. An offset of -210 gives 210 here, then 03 and 30, so -03:30.
    const int magnitude = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    AppendDigits(magnitude / 60, 2, out);
    out += ':';
    AppendDigits(magnitude % 60, 2, out);
}

void AppendCsvField(std::string_view text, std::string& out) {
    AppendField("", text, out);
}

void AppendCsvText(std::string_view text, std::string& out) {
    // A spreadsheet takes a cell beginning with one of these for a formula, quoted or not; the
    // apostrophe makes it text.
    const bool formulaLike =
        !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos;
    AppendField(formulaLike ? "'" : "", text, out);
}

void AppendFlagWords(const HourMarks& marks, std::string& out) {
    // The string already holds the earlier columns, so only growth past this point shows that a
    // word came before and a space is needed.
    const std::size_t start = out.size();
    const auto word = [&out, start](bool applies, std::string_view text) {
        if (!applies)
            return;
        if (out.size() != start)
            out += ' ';
        out += text;
    };
    word(marks.zeroFilled, "zero-filled");
    word(marks.merged, "merged");
    word(marks.gapFilled, "gap-filled");
    word(marks.outage, "outage");
}

// The order of the columns has to match kCsvHeader. An hour without flags still gets its comma, so
// each row has seven fields.
void AppendHourRow(std::string_view storeField, const ArchivedHour& hour, std::string& out) {
    out += storeField;
    out += ',';
    AppendCsvField(std::string_view(&hour.unit, 1), out);
    out += ',';
    AppendCsvField(hour.date, out);
    out += ',';
    AppendNumber(hour.hour, out);
    out += ',';
    AppendNumber(hour.count, out);
    out += ',';
    AppendFlagWords(hour.marks, out);
    out += ',';
    AppendLocalStart(hour.start, hour.utcOffsetMinutes, out);
    out += "\r\n";
}

} // namespace valdex
