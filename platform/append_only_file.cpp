#include "append_only_file.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>

namespace valdex {

FileResult AppendOnlyFile::open(const std::string& path) {
    close();
    m_path = path;
    // O_NOFOLLOW: a link planted in the folder must not make the program write where it points.
    return OpenLocked(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, m_file);
}

FileResult AppendOnlyFile::append(std::string_view text) {
    if (!isOpen())
        return {false, m_path.empty() ? "no file is open to append to" : m_path + ": is not open"};
    if (!WriteAll(m_file.get(), text))
        return SystemFailure(m_path, errno);
    return {};
}

} // namespace valdex
