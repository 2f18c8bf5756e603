#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_result.h"
#include "platform/file_rewrite.h"
#include "platform/rewrite_target.h"
#include "platform/temporary_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace valdex {

// A file's new contents, written piece by piece to a temporary file beside it and put in its
// place only by commit(), so that a crash or a failure leaves the old file as it was, or no file
// where there was none. The old file stays locked meanwhile; a replacement never committed
// removes its temporary file when it goes. RewriteFileSafely is one open, write and commit.
class FileReplacement final {
  public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Finds the file to replace (see Links), which must be missing or a regular file this user
    // may write and no other process holds, and creates the temporary file beside it. Anything
    // else at the path is left as it is, unopened when it is no regular file.
    FileResult open(const std::string& path, Links links);
    FileResult write(std::string_view text);
    // Gives the new text the old file's permissions (a new file gets 0644 less the umask),
    // flushes it to disk, renames it over the old file and flushes the folder too.
    FileResult commit();

  private:
    RewriteTarget m_target;
    FileDescriptor m_old;
    std::optional<mode_t> m_oldMode;
    TemporaryFile m_scratch;
};

} // namespace valdex
