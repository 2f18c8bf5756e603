/*
 * Takes one replacement through its steps, stopping at the first failure; an early return destroys
 * it uncommitted, leaving the old file in place.
 */
#include "file_rewrite.h"

#include "platform/file_replacement.h"

namespace valdex {

FileResult RewriteFileSafely(const std::string& path, std::string_view contents, Links links) {
    FileReplacement replacement;
    if (FileResult opened = replacement.open(path, links); !opened.ok)
        return opened;
    if (FileResult written = replacement.write(contents); !written.ok)
        return written;
    return replacement.commit();
}

} // namespace valdex
