// Feeds arbitrary dump text, unit version, slot count and PC year to the dump parse and
// correction, and checks what must hold for any input.
//
// Input layout: byte 0 picks the version text; byte 1 bit 0 set means bytes 2-9 are the slot
// count itself (little-endian int64), clear means the slot count is the number of entries plus
// the signed 16-bit value in bytes 2-3 (so gaps near the table's rows are reached); bytes 10-11
// pick the PC year; the rest is the dump text.
#include "counts/dump_correction.h"
#include "counts/dump_parse.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

using valdex::fuzz::Check;

constexpr std::size_t kHeaderSize = 12;

std::string_view VersionText(std::uint8_t pick) {
    static constexpr std::string_view kVersions[] = {"1", "1", "1", "2", "2", "2", "3", ""};
    return kVersions[pick % 8];
}

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

int EntriesIn(std::string_view text, std::string_view version) {
    valdex::EntryList list;
    const auto parsed = valdex::ParseDump(text, valdex::ParseBoxVersion(version), list);
    return parsed == valdex::ParseStatus::Parsed ? list.dumped : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize)
        return 0;
    const std::string_view version = VersionText(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderSize),
                                size - kHeaderSize);
    const int entries = EntriesIn(text, version);
    const bool absolute = (data[1] & 1) != 0;
    const std::int64_t slots =
        absolute ? static_cast<std::int64_t>(ReadLittleEndian(data + 2, 8))
                 : entries + static_cast<std::int16_t>(ReadLittleEndian(data + 2, 2));
    const auto date = static_cast<int>(ReadLittleEndian(data + 10, 2));
    const valdex::Today today{1970 + date % 200, date / 200 % 366};

    const valdex::DumpCorrection result = valdex::CorrectDumpText(text, version, 'a', slots, today);

    const std::string_view head = text.substr(0, 17);
    Check(std::string_view(result.output).substr(0, head.size()) == head);
    const std::string_view lines = std::string_view(result.output).substr(head.size());
    const auto lineCount = std::count(lines.begin(), lines.end(), '\n');
    if (result.status != valdex::DumpStatus::Corrected) {
        Check(lines.empty() && result.powerOuts == 0 && result.summary.empty());
        return 0;
    }
    // Every repair writes either the dumped entries or the slots, never more than the list holds.
    Check(lineCount <= 511);
    Check(lineCount <= std::max<std::int64_t>(entries, slots));
    Check(result.powerOuts >= 0 && result.powerOuts <= entries);
    return 0;
}
