#include "dump_text.h"

#include "unit_time.h"

#include <cstdio>

namespace doorsim {
namespace {

constexpr int kPowerOutCountV1 = 255;

int EntryCount(const UnitSpec& unit, int index) {
    if (unit.counts.empty())
        return index % 254 + 1; // 1 to 254: never the power-out mark of version 1
    return unit.counts[static_cast<std::size_t>(index) % unit.counts.size()];
}

std::string EntryLine(const UnitSpec& unit, int index, HourLabel label) {
    const int position = index + 1;
    const bool powerOut = unit.powerOut.count(position) > 0;
    const int hour = position == unit.faults.badLine ? 24 : label.hour;
    int count = EntryCount(unit, index);
    if (powerOut && unit.version == 1)
        count = kPowerOutCountV1;
    const char* mark = powerOut && unit.version == 2 ? "\tX" : "";
    char line[64];
    std::snprintf(line, sizeof line, "%03d\t%02d:00\t%03d%s\r\n", label.day, hour, count, mark);
    return line;
}

} // namespace

std::string DumpHead(char command, const UnitSpec& unit) {
    char head[32];
    std::snprintf(head, sizeof head, "%c\r\nUNIT %c H=%03d\r\n", command, unit.letter,
                  unit.entryCount());
    return head;
}

std::vector<std::string> DumpEntryLines(const UnitSpec& unit, std::time_t unitNow) {
    const std::vector<HourLabel> labels = LabelsOfPastHours(unitNow, unit.entryCount());
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < labels.size(); ++index)
        lines.push_back(EntryLine(unit, static_cast<int>(index), labels[index]));
    return lines;
}

DumpReply BuildDumpReply(char command, const UnitSpec& unit, std::time_t unitNow) {
    const std::vector<std::string> lines = DumpEntryLines(unit, unitNow);
    DumpReply reply{DumpHead(command, unit), unit.faults.hangUp};
    const std::size_t linesSent = reply.hangUp ? lines.size() / 2 : lines.size();
    for (std::size_t index = 0; index < linesSent; ++index)
        reply.text += lines[index];
    if (!reply.hangUp && !unit.faults.noDumpPrompt)
        reply.text += kDumpTail;
    return reply;
}

} // namespace doorsim
