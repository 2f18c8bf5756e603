#include "harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace valdex::e2e {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valdex-e2e-XXXXXX").string();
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
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

ProcessSpec Valdex4Spec(const std::string& workDir, std::vector<std::string> args) {
    ProcessSpec spec;
    spec.program = kValdex4Path;
    spec.args = std::move(args);
    spec.workDir = workDir;
    spec.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    return spec;
}

std::string Valdex4IniText(const std::string& port, const IniValues& overrides) {
    IniValues lines = {
        {"PORT", port},
        {"BAUD", "9600"},
        {"DATA_BITS", "8"},
        {"PARITY", "0"},
        {"STOP_BITS", "0"},
        {"HANDSHAKING", "0"},
        {"TIMEOUT", "200"},
        {"UNITS_FOUND", ""},
        {"STORE_HOUR_START", "08:00"},
        {"STORE_HOUR_END", "21:00"},
        {"LOG_NON_STORE_HOUR_ENTRANCE", "0"},
        {"LOG_ERROR", "1"},
        {"LOG_ALL", "1"},
        {"DEBUG_MODE", "0"},
        {"BOX_VER", "1"},
        {"AUTO_EXIT", "0"},
        {"AUTO_EXIT_INT", "30"},
    };
    for (const auto& [key, value] : overrides) {
        bool replaced = false;
        for (auto& line : lines) {
            if (line.first == key) {
                line.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            lines.emplace_back(key, value);
    }
    std::string text;
    for (const auto& [key, value] : lines)
        text.append(key).append("=").append(value).append("\r\n");
    return text + "#END\r\n";
}

bool WriteValdex4Ini(const std::string& folder, const std::string& port,
                     const IniValues& overrides) {
    return WriteFile(folder + "/valdex4.ini", Valdex4IniText(port, overrides));
}

} // namespace valdex::e2e
