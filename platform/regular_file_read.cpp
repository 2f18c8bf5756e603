#include "regular_file_read.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace valdex {

FileResult ReadRegularFile(const std::string& path, std::size_t largest, RegularFileText& read) {
    FileDescriptor file;
    if (FileResult opened = OpenLocked(path, O_RDONLY | O_NOFOLLOW, file); !opened.ok)
        return opened;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return SystemFailure(path, errno);
    FileResult tooLarge = FileFailure(path, "is larger than " + std::to_string(largest) + " bytes");
    // A file larger than it says is refused all the same: it may grow while it is read.
    if (static_cast<std::size_t>(info.st_size) > largest)
        return tooLarge;
    std::string text;
    if (!ReadAll(file.get(), largest, text))
        return errno == EFBIG ? tooLarge : SystemFailure(path, errno);
    read = {std::move(text), info.st_mtim.tv_sec};
    return {};
}

} // namespace valdex
