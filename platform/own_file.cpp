/*
 * Tells whether a regular file stands at a path, once FindRewriteTarget has accepted it.
 */
#include "own_file.h"

#include "platform/file_reasons.h"
#include "platform/rewrite_target.h"

#include <cerrno>
#include <sys/stat.h>

namespace valdex {

FileResult FindOwnFile(const std::string& path, bool& exists) {
    exists = false;
    RewriteTarget target;
    if (FileResult found = FindRewriteTarget(path, Links::Refuse, target); !found.ok)
        return found;
    if (!target.exists)
        return {};
    struct stat info {};
    // lstat does not follow links, so a link that appeared since the lookup fails the regular-file
    // check.
    if (::lstat(path.c_str(), &info) != 0)
        return SystemFailure(path, errno);
    if (!S_ISREG(info.st_mode))
        return FileFailure(path, kIsNotRegularFile);
    exists = true;
    return {};
}

} // namespace valdex
