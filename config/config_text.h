#pragma once

#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

inline constexpr const char* kConfigFileName = "valdex4.ini";

// Reads the configuration file of the working directory under an exclusive lock. The text ends
// at the first NUL byte. Fails, with its reason, when the file is missing, unreadable, not a
// regular file or held by another process.
FileResult LoadConfigText(std::string& text);

// The value after the first occurrence of key (which includes its '='), up to the first CR or
// LF. Empty when the key is missing or no line end follows it.
std::string GetConfigValue(std::string_view text, std::string_view key);

// Replaces the value after the first occurrence of key and returns true. A missing key is
// inserted as a CR LF line just before the first "#END", or not at all without one; the result
// is then false. Every other byte of the text stays as it was.
bool SetConfigValue(std::string& text, std::string_view value, std::string_view key);

} // namespace valdex
