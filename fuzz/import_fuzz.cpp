// Feeds arbitrary bytes as a unit file's text to the import's reading, and checks what must hold
// for any file.
//
// Input layout: bytes 0-1 pick the date the file was written (little-endian: the year from 1970
// and the day of the year); the rest is the file's text.
#include "archive/unit_file_text.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

namespace {

using valdex::fuzz::Check;

constexpr std::size_t kHeaderSize = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize)
        return 0;
    const int date = data[0] | (data[1] << 8);
    const valdex::Today written{1970 + date % 200, date / 200 % 366};
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderSize),
                                size - kHeaderSize);

    const valdex::UnitFileContent content = valdex::ParseUnitFileText(text, written);
    Check(content.ok == content.reason.empty());
    if (!content.ok || content.raw) {
        Check(content.hours.empty() && content.hourLines.empty());
        return 0;
    }
    // Every hour once, each with its line, the lines in file order.
    Check(content.hours.size() == content.hourLines.size());
    std::set<std::pair<int, int>> labels;
    int previousLine = 0;
    for (std::size_t i = 0; i < content.hours.size(); ++i) {
        const valdex::WrittenHour& hour = content.hours[i];
        Check(labels.insert({hour.day, hour.hour}).second);
        Check(hour.hour >= 0 && hour.hour <= 23 && hour.count >= 0);
        Check(content.hourLines[i] > previousLine);
        previousLine = content.hourLines[i];
    }
    return 0;
}
