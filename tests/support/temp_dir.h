#pragma once

#include <string>

namespace valdex::test {

// A fresh folder that becomes the working directory for the life of the object, because the
// program's files all live in its working directory.
class ScopedWorkDir final {
  public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    std::string m_previous;
};

void WriteTextFile(const std::string& path, const std::string& contents);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);

} // namespace valdex::test
