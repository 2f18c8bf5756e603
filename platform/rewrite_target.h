#pragma once

#include "platform/file_result.h"
#include "platform/file_rewrite.h"

#include <string>

namespace valdex {

// The file a rewrite replaces.
struct RewriteTarget {
    std::string path;
    bool exists = false;
};

// Finds what a rewrite of path replaces: path itself, or with Links::FollowOwn the file at the
// end of a chain of symbolic links that all belong to this user. Fails for a link that may not
// be followed, naming that link.
FileResult FindRewriteTarget(const std::string& path, Links links, RewriteTarget& target);

} // namespace valdex
