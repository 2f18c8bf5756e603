#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

// A new file beside a target that is to replace it, named like the target followed by a dot and
// six letters or digits, as mkstemp names them. It is removed again when the object goes, unless
// it has taken the target's place.
class TemporaryFile final {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file with the mode a new file of the program gets (0644 less the umask).
    // Failures name the target, since the temporary's name means nothing to a reader.
    FileResult create(const std::string& target);
    int fd() const { return m_file.get(); }
    // Closes the file and renames it over the target; the file is then the target.
    FileResult replaceTarget();

  private:
    FileDescriptor m_file;
    std::string m_path;
    std::string m_target;
};

// The name of the file a temporary with this name was made for, or "" when name is not one.
std::string_view TargetOfTemporary(std::string_view name);

} // namespace valdex
