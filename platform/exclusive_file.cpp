#include "exclusive_file.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace valdex {

FileResult ReadFileExclusive(const std::string& path, std::string& contents) {
    FileDescriptor file;
    if (FileResult opened = OpenLocked(path, O_RDONLY, file); !opened.ok)
        return opened;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemFailure(path, errno);
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    contents = std::move(text);
    return {};
}

} // namespace valdex
