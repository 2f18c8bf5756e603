/*
 * Hands the whole text to the standard output descriptor and turns errno into the reason when
 * WriteAll fails.
 */
#include "standard_output.h"

#include "platform/file_descriptor.h"
#include "platform/file_reasons.h"

#include <cerrno>
#include <unistd.h>

namespace valdex {

FileResult WriteStandardOutput(std::string_view text) {
    if (!WriteAll(STDOUT_FILENO, text))
        return FileFailure("standard output", "cannot write: " + SystemReason(errno));
    return {};
}

} // namespace valdex
