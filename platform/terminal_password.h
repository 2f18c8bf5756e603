#pragma once

#include "platform/file_result.h"

#include <cstddef>
#include <string>

namespace valdex {

// Reads a new password from standard input. On a terminal it asks "Password: " and "Again: " on
// standard error, with the terminal's echo off, and refuses two answers that differ; otherwise it
// takes the first line (without its newline), so a script can pipe the password in. A line
// longer than longest bytes, or no line at all, is refused with the reason.
FileResult ReadNewPassword(std::size_t longest, std::string& password);

} // namespace valdex
