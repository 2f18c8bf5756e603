#pragma once

#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

// What a rewrite does with a symbolic link found where the file should be.
enum class Links {
    // The link is an error and stays as it is, as does whatever it points to.
    Refuse,
    // A link owned by this user (and each further link it leads to) is followed, and the file at
    // the end is rewritten in its own folder; a link owned by someone else is refused.
    FollowOwn,
};

// Replaces a file's contents so that a crash leaves the old file, the new file, or no file where
// there was none, never an empty or partial one: the text goes to a temporary file beside the
// target (named like the target, a dot and six letters or digits), is flushed to disk and renamed
// over the target, and the folder is flushed too. An existing target stays locked meanwhile and
// keeps its permissions; a new one gets 0644 less the umask. A target that is read-only (even to
// root), locked by another process or not a regular file is left as it is and the call fails.
FileResult RewriteFileSafely(const std::string& path, std::string_view contents, Links links);

} // namespace valdex
