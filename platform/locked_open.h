#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_result.h"

#include <string>
#include <sys/types.h>

namespace valdex {

// The mode of every file this layer creates, before the umask: other programs read the data.
inline constexpr mode_t kNewFileMode = 0644;

// Opens path with the given open() flags as a regular file and locks it exclusively
// (flock(LOCK_EX | LOCK_NB)), so that another process holding it makes the call fail at once. A
// FIFO or device is refused without waiting for its other end. With O_NOFOLLOW a symbolic link
// is refused as such; with O_CREAT a file that cannot be created says so.
FileResult OpenLocked(const std::string& path, int flags, FileDescriptor& file);

} // namespace valdex
