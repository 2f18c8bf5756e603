#pragma once

#include <string>

namespace valdex {

// A whole number written with decimal digits only, from low to high; number is set only when
// it is one.
bool ReadWholeNumber(const std::string& text, int low, int high, int& number);

// "KEY: not a whole number from LOW to HIGH: 'TEXT'".
std::string NumberReason(const std::string& key, const std::string& text, int low, int high);

// ReadCentralUri's reason, which speaks of ARCHIVE= (valdex4.ini's key), for our "database".
std::string DatabaseReason(const std::string& uriReason);

} // namespace valdex
