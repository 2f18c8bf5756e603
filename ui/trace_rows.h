#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace valdex {

// The longest row the trace pane shows; a longer line goes on in the next row, so that adding
// to an endless line costs the same as adding to a short one.
inline constexpr std::size_t kTraceRowLength = 256;

// Received text as the trace pane shows it: CRs dropped (the pane breaks lines at LF) and rows
// of at most kTraceRowLength characters. column is the length of the pane's last row before
// the text and after it.
std::string TraceRows(std::string_view text, std::size_t& column);

} // namespace valdex
