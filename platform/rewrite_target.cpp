#include "rewrite_target.h"

#include "platform/file_reasons.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

// As many links in a row as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinksInARow = 40;

} // namespace

FileResult FindRewriteTarget(const std::string& path, Links links, RewriteTarget& target) {
    std::string current = path;
    for (int hops = 0; hops <= kMostLinksInARow; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return SystemFailure(current, errno);
            target = {current, false};
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            target = {current, true};
            return {};
        }
        if (links == Links::Refuse)
            return FileFailure(current, kIsSymbolicLink);
        // Whoever can write the folder could otherwise point the program's writes anywhere.
        if (info.st_uid != ::geteuid())
            return FileFailure(current, "is a symbolic link owned by another user");
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            return FileFailure(current, error.message());
        // A relative link is relative to the folder it lies in; an absolute one replaces it all.
        current = (std::filesystem::path(current).parent_path() / next).string();
    }
    return SystemFailure(path, ELOOP);
}

} // namespace valdex
