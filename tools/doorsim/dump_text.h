#pragma once

#include "scenario.h"
#include "unit_time.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

namespace doorsim {

// Every dump begins with a 17-character head and ends with this 4-character tail. All line ends
// are CR LF, which the collector's line-end cleaning leaves as they are.
inline constexpr char kDumpTail[] = "END>";

// "D\r\nUNIT a H=024\r\n": the command echoed, the unit letter and the number of entries.
std::string DumpHead(char command, const UnitSpec& unit);

// A unit's entry lines one at a time, oldest first: its stored hours up to the one before the
// hour of labelNow, then, for a dump without end, on hour by hour past it. labelNow is the naive
// time now in the frame the unit labels its hours in.
class EntryLines final {
  public:
    EntryLines(const UnitSpec& unit, std::time_t labelNow);

    std::string Next();

  private:
    UnitSpec m_unit;
    std::size_t m_index = 0; // of the next line, from 0
    UnitHour m_hour;         // the next line's label
};

struct DumpReply {
    std::string text;
    bool hangUp = false;                   // the line is to vanish once text is out
    std::optional<EntryLines> endlessRest; // lines that follow text for ever
};

// The whole answer to "D" or "A", with the unit's dump faults applied.
DumpReply BuildDumpReply(char command, const UnitSpec& unit, std::time_t labelNow);

} // namespace doorsim
