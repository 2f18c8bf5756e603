/*
 * Wraps text in a single pass, with column carrying the open row's length from one call to the
 * next.
 */
#include "trace_rows.h"

namespace valdex {

std::string TraceRows(std::string_view text, std::size_t& column) {
    std::string rows;
    rows.reserve(text.size() + text.size() / kTraceRowLength + 1);
    for (const char character : text) {
        if (character == '\r')
            continue;
        if (character == '\n') {
            column = 0;
        } else if (column >= kTraceRowLength) {
            rows += '\n';
            // The character that did not fit is the new row's first.
            column = 1;
        } else {
            ++column;
        }
        rows += character;
    }
    return rows;
}

} // namespace valdex
