/*
 * Writes a text to a file it creates itself, syncs it, and unlinks the path when a step after
 * opening fails.
 */
#include "new_file.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace valdex {

FileResult CreateNewFile(const std::string& path, std::string_view text) {
    FileDescriptor file;
    if (FileResult opened = OpenLocked(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, file);
        !opened.ok)
        return opened;
    int error = 0;
    if (!WriteAll(file.get(), text) || ::fsync(file.get()) != 0)
        error = errno;
    // The close runs after a failed write too, but its error counts only when no earlier one is
    // kept.
    if (const int closeError = file.close(); error == 0)
        error = closeError;
    if (error == 0)
        return {};
    ::unlink(path.c_str());
    return FileFailure(path, "cannot write the new text: " + SystemReason(error));
}

} // namespace valdex
