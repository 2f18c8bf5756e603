/*
 * Prepares what a run of valdex4 needs: a temporary folder, the configuration file in it and the
 * offscreen launch settings. Files are written and read in binary mode, so the CR LF line ends
 * that the tests compare stay as they are. A failed write shows in the returned bool.
 */
#include "harness.h"

#include "tests/support/config_file_text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace valdex::e2e {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valdex-e2e-XXXXXX").string();
    // mkdtemp replaces the six X characters in place. If it fails, m_path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

bool WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    // Flushing here brings a failed open or a full disk into the result.
    return static_cast<bool>(file.flush());
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is looked at, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

ProcessSpec Valdex4Spec(const std::string& workDir, std::vector<std::string> args) {
    ProcessSpec launch;
    launch.program = kValdex4Path;
    launch.args = std::move(args);
    launch.workDir = workDir;
    launch.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    return launch;
}

std::string Valdex4IniText(const std::string& port, const IniValues& overrides) {
    IniValues lines = {{"PORT", port}, {"LOG_ALL", "1"}, {"BOX_VER", "1"}};
    // The overrides come last: a BOX_VER of 2 among them replaces the 1 above.
    lines.insert(lines.end(), overrides.begin(), overrides.end());
    return test::ConfigFileText(lines);
}

bool WriteValdex4Ini(const std::string& folder, const std::string& port,
                     const IniValues& overrides) {
    return WriteFile(folder + "/valdex4.ini", Valdex4IniText(port, overrides));
}

} // namespace valdex::e2e
