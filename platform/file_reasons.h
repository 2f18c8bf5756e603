#pragma once

#include "platform/file_result.h"

#include <string>

namespace valdex {

// Our own reasons, worded once so that every operation reports a failure the same way.
inline constexpr const char* kIsSymbolicLink = "is a symbolic link";
inline constexpr const char* kIsNotRegularFile = "is not a regular file";
inline constexpr const char* kIsReadOnly = "is read-only";
inline constexpr const char* kIsLocked = "is locked by another program";

// The system's words for an error number, as strerror gives them.
std::string SystemReason(int error);

FileResult FileFailure(const std::string& path, const std::string& why);
FileResult SystemFailure(const std::string& path, int error);

} // namespace valdex
