/*
 * Builds a unit's answer to a dump command: a head, one line for each hour and a closing prompt.
 * BuildDumpReply draws the lines from an EntryLines, whose index and hour label move on together.
 * For an endless dump it hands that generator over in the reply and writes only the head.
 */
#include "dump_text.h"

#include <cstdio>
#include <utility>

namespace doorsim {
namespace {

constexpr int kPowerOutCountV1 = 255;

int EntryCount(const UnitSpec& unit, std::size_t index) {
    if (unit.counts.empty())
        return static_cast<int>(index % 254) + 1; // 1 to 254: never the power-out mark of version 1
    return unit.counts[index % unit.counts.size()];
}

// Positions count from 1; an endless dump runs on past every position a setting can name.
bool AtPosition(std::size_t index, int position) {
    return position > 0 && index + 1 == static_cast<std::size_t>(position);
}

bool PowerOutAt(const UnitSpec& unit, std::size_t index) {
    // The bound comes before the cast to int, since an endless dump's index grows without limit.
    return index < static_cast<std::size_t>(kMaxEntries) &&
           unit.powerOut.count(static_cast<int>(index) + 1) > 0;
}

std::string EntryLine(const UnitSpec& unit, std::size_t index, UnitHour label) {
    const bool powerOut = PowerOutAt(unit, index);
    const int hour = AtPosition(index, unit.faults.badLine) ? 24 : label.hour;
    int count = EntryCount(unit, index);
    // Version 1 loses the hour's count to the mark; version 2 keeps the count and adds a tab and
    // X.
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

EntryLines::EntryLines(const UnitSpec& unit, std::time_t labelNow)
    : m_unit(unit), m_hour(UnitHour::Holding(labelNow)) {
    // With 24 entries and labelNow at 15:20, the first label is 15:00 a day earlier and the last
    // 14:00.
    for (int stored = 0; stored < unit.entryCount(); ++stored)
        m_hour.StepBack();
}

std::string EntryLines::Next() {
    std::string line = EntryLine(m_unit, m_index++, m_hour);
    m_hour.StepOn();
    return line;
}

DumpReply BuildDumpReply(char command, const UnitSpec& unit, std::time_t labelNow) {
    const UnitFaults& faults = unit.faults;
    DumpReply reply{DumpHead(command, unit), faults.hangUp, std::nullopt};
    EntryLines lines(unit, labelNow);
    if (faults.endlessDump) {
        reply.endlessRest = std::move(lines);
        return reply;
    }
    const bool cutShort = faults.hangUp || faults.muteMidDump;
    const int entries = unit.entryCount();
    // The head still announces every entry: of 25, a cut dump sends 12 lines and no tail.
    const int linesSent = cutShort ? entries / 2 : entries;
    for (int sent = 0; sent < linesSent; ++sent)
        reply.text += lines.Next();
    if (!cutShort && !faults.noDumpPrompt)
        reply.text += kDumpTail;
    return reply;
}

} // namespace doorsim
