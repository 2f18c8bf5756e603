#pragma once

#include "scenario.h"

#include <ctime>
#include <string>
#include <vector>

namespace doorsim {

// Every dump begins with a 17-character head and ends with this 4-character tail. All line ends
// are CR LF, which the collector's line-end cleaning leaves as they are.
inline constexpr char kDumpTail[] = "END>";

// "D\r\nUNIT a H=024\r\n": the command echoed, the unit letter and the number of entries.
std::string DumpHead(char command, const UnitSpec& unit);

// The unit's entry lines, oldest first, the last one for the hour before unitNow's hour.
std::vector<std::string> DumpEntryLines(const UnitSpec& unit, std::time_t unitNow);

struct DumpReply {
    std::string text;
    bool hangUp = false; // the line is to vanish once text is out
};

// The whole answer to "D" or "A", with the unit's dump faults applied.
DumpReply BuildDumpReply(char command, const UnitSpec& unit, std::time_t unitNow);

} // namespace doorsim
