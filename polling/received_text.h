#pragma once

#include <string>

namespace valdex {

// Turns the bytes of one read into the text the program works with: bit 7 cleared, the text
// ends at the first zero byte, every CR becomes CR LF and then every LF LF pair becomes one LF.
std::string CleanReceivedBytes(const char* bytes, int count);

} // namespace valdex
