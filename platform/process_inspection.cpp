#include "process_inspection.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

// A command line longer than this is no copy of this program's; the kernel allows a few MiB.
constexpr std::size_t kMaxCommandLineBytes = std::size_t{256} * 1024;
// /proc/PID/stat is one line of some fifty numbers and the program's name of up to 64 bytes.
constexpr std::size_t kMaxStatBytes = 4096;
// The start time is the 22nd field of /proc/PID/stat, the 20th after the name's closing ')'.
constexpr int kStartTimeFieldAfterName = 20;

std::string ProcPath(int pid, const std::string& entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// The whole of a regular file, or nothing when it cannot be opened as one, or holds more than
// maxBytes. Opened without waiting, so a FIFO in the way cannot hold the caller.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            return text;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text.size() + static_cast<std::size_t>(got) > maxBytes)
            return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

std::vector<std::string> ProcessArguments(int pid) {
    std::vector<std::string> arguments;
    const std::optional<std::string> text =
        ReadWholeFile(ProcPath(pid, "cmdline"), kMaxCommandLineBytes);
    if (!text)
        return arguments;
    // Each argument ends in a NUL byte.
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = std::min(text->find('\0', start), text->size());
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::optional<unsigned long long> ProcessStartTime(int pid) {
    const std::optional<std::string> text = ReadWholeFile(ProcPath(pid, "stat"), kMaxStatBytes);
    // The name in parentheses may hold spaces and parentheses of its own; the last ')' ends it.
    const std::size_t nameEnd = text ? text->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos)
        return std::nullopt;
    const char* at = text->data() + nameEnd + 1;
    const char* const end = text->data() + text->size();
    for (int field = 1; field < kStartTimeFieldAfterName; ++field) {
        at = std::find(at + 1, end, ' ');
        if (at == end)
            return std::nullopt;
    }
    unsigned long long ticks = 0;
    const auto [parsedEnd, error] = std::from_chars(at + 1, end, ticks);
    if (error != std::errc() || parsedEnd == at + 1)
        return std::nullopt;
    return ticks;
}

std::vector<dev_t> HeldCharacterDevices(int pid) {
    std::vector<dev_t> devices;
    const std::string folder = ProcPath(pid, "fd");
    DIR* descriptors = ::opendir(folder.c_str());
    if (descriptors == nullptr)
        return devices;
    while (const dirent* entry = ::readdir(descriptors)) {
        struct stat info {};
        // stat() follows the descriptor's link to the file it has open.
        if (entry->d_name[0] != '.' && ::stat((folder + "/" + entry->d_name).c_str(), &info) == 0 &&
            S_ISCHR(info.st_mode))
            devices.push_back(info.st_rdev);
    }
    ::closedir(descriptors);
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

std::optional<std::string> ReadFileInWorkingFolder(int pid, const std::string& name,
                                                   std::size_t maxBytes) {
    std::optional<std::string> text = ReadWholeFile(ProcPath(pid, "cwd/" + name), maxBytes);
    if (text)
        text->resize(std::min(text->find('\0'), text->size()));
    return text;
}

} // namespace valdex
