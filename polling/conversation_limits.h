#pragma once

#include <cstddef>
#include <string>

namespace valdex {

// The most text a unit may send in answer to one command. The longest legal answer, a dump of
// 256 hours in the longest line format with its head and tail, is under 4.5 KiB; the limit
// leaves room for units that send more lines than are read.
inline constexpr std::size_t kMaxAnswerText = std::size_t{32} * 1024;

// How long the line must stay quiet before what arrived counts as one answer: ten character
// times at the baud rate, and never less than 40 ms, since USB serial adapters hand on their
// bytes in bursts up to 16 ms apart.
int AnswerQuietMs(int baud);

// The longest a letter of the scan may take, from its call to the end of its echo, whatever
// the line carries meanwhile.
int LetterDeadlineMs(int timeoutMs, int baud);

// The longest a found unit's conversation may take, from its echo to the end of its dump: every
// step's response time-out and quiet interval, plus the largest answer at the baud rate.
int UnitDeadlineMs(int timeoutMs, int baud);

// Keeps text from growing without bound when nothing consumes it: once it is twice the limit,
// only its last `limit` characters stay. Returns how many characters went from its front.
std::size_t KeepNewestText(std::string& text, std::size_t limit);

} // namespace valdex
