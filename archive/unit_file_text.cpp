#include "unit_file_text.h"

#include "counts/label_date.h"
#include "counts/unit_file_read.h"

#include <cstdio>
#include <map>
#include <utility>

namespace valdex {
namespace {

// The raw file, as the unit sent it, ends at its prompt.
constexpr char kPrompt = '>';

// "day 040 10:00", as the file shows the label.
std::string LabelText(const FileHour& hour) {
    char text[32];
    std::snprintf(text, sizeof text, "day %03d %02d:00", hour.day, hour.hour);
    return text;
}

std::string Repeat(const FileHour& again, const FileHour& first) {
    std::string text = "line " + std::to_string(again.line) + ": " + LabelText(again) +
                       " stands on line " + std::to_string(first.line) +
                       " already; counted once, with line " + std::to_string(first.line) +
                       "'s count " + std::to_string(first.count);
    if (again.count != first.count)
        text += ", not " + std::to_string(again.count);
    return text;
}

} // namespace

UnitFileContent ParseUnitFileText(std::string_view text, Today written) {
    UnitFileContent content;
    const UnitFileHours read = ReadUnitFileHours(text);
    if (!read.ok) {
        content.ok = false;
        content.reason = "line " + std::to_string(read.line) + ": " + read.reason;
        return content;
    }
    // A raw file's lines are no hourly counts yet: power-out marks and repeated labels are the
    // unit's, for the correction to sort out.
    if (!text.empty() && text.back() == kPrompt) {
        content.raw = true;
        return content;
    }
    std::map<std::pair<int, int>, const FileHour*> firstOfLabel;
    for (const FileHour& hour : read.hours) {
        // Checked here, so that an undatable label leaves out its file, not the whole import.
        if (!LabelToDate(hour.day, hour.hour, written)) {
            content = {};
            content.ok = false;
            content.reason = "line " + std::to_string(hour.line) + ": day " +
                             std::to_string(hour.day) + " has no date in " +
                             std::to_string(written.year) + " or the year before";
            return content;
        }
        const auto [first, isNew] = firstOfLabel.try_emplace({hour.day, hour.hour}, &hour);
        if (!isNew) {
            content.repeats.push_back(Repeat(hour, *first->second));
            continue;
        }
        content.hours.push_back(WrittenHour{hour.day, hour.hour, hour.count, {}});
        content.hourLines.push_back(hour.line);
    }
    return content;
}

} // namespace valdex
