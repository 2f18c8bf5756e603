#include "same_file.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace valdex {
namespace {

using Identity = std::pair<dev_t, ino_t>;

// The device and inode of what lies at path; a link is taken as itself.
std::optional<Identity> EntryIdentity(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// The device and inode of the folder a path's name lies in.
std::optional<Identity> FolderIdentity(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    struct stat info {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

} // namespace

bool NamesSameFile(const std::string& path, const std::string& other) {
    const std::optional<Identity> entry = EntryIdentity(path);
    if (entry && entry == EntryIdentity(other))
        return true;
    const std::filesystem::path name(path);
    const std::filesystem::path otherName(other);
    if (name.filename().empty() || name.filename() != otherName.filename())
        return false;
    const std::optional<Identity> folder = FolderIdentity(name);
    return folder && folder == FolderIdentity(otherName);
}

} // namespace valdex
