#pragma once

#include <string>

namespace doorsim {

// Reads a whole decimal number from low to high; nothing may come before or after it.
bool ParseInt(const std::string& text, int low, int high, int& value);

} // namespace doorsim
