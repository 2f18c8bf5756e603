#pragma once

#include "platform/file_descriptor.h"

#include <map>
#include <string>

namespace valdex::test {

// Everything in a folder and below, path by path: the kind of each entry and what it holds (a
// file's mode and text, a link's target), so that a test can see an operation changed nothing
// or left no temporary file behind.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot SnapshotOf(const std::string& folder);
std::string FileEntry(unsigned mode, const std::string& text);

// An exclusive flock on path through a descriptor of its own. flock locks belong to an open file
// description, so this stands in for another process holding the file.
FileDescriptor HoldLock(const std::string& path);

// Fails the test, instead of hanging it, when a call waits on a FIFO's other end.
class HangGuard final {
  public:
    HangGuard();
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

} // namespace valdex::test
