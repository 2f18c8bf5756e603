/*
 * Gives a test a temporary working directory and small helpers for whole files. The working
 * directory belongs to the whole process, so threads share the change and nested scopes must end
 * in reverse order.
 */
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

namespace valdex::test {

ScopedWorkDir::ScopedWorkDir() {
    m_previous = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "valdex-test-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
    std::filesystem::current_path(m_path);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ignored;
    // Leaves the folder before removing it; the error codes keep the destructor from throwing.
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteTextFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A file that cannot be opened reads as an empty string.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace valdex::test
