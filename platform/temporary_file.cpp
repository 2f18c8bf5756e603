#include "temporary_file.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace valdex {
namespace {

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
// Names taken by other files are tried again with new letters; this many tries is plenty.
constexpr int kMostTries = 100;

std::string RandomSuffix(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string suffix(kSuffixLength, ' ');
    for (char& letter : suffix)
        letter = kNameCharacters[pick(random)];
    return suffix;
}

// The names need not be unguessable: O_EXCL | O_NOFOLLOW makes a name someone else took cost
// only another try.
std::mt19937 NameGenerator() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto process = static_cast<std::uint64_t>(::getpid());
    return std::mt19937(static_cast<std::mt19937::result_type>(now ^ (process << 16)));
}

} // namespace

TemporaryFile::~TemporaryFile() {
    if (m_path.empty())
        return;
    m_file.close();
    ::unlink(m_path.c_str());
}

FileResult TemporaryFile::create(const std::string& target) {
    m_target = target;
    // Not mkstemp: it makes every file 0600, while opening the file here lets the umask (and a
    // default ACL) give it the mode any new file of the program gets.
    std::mt19937 random = NameGenerator();
    int error = EEXIST;
    for (int tries = 0; tries < kMostTries && error == EEXIST; ++tries) {
        std::string path = target + "." + RandomSuffix(random);
        FileDescriptor file(::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
        if (file.valid()) {
            m_file = std::move(file);
            m_path = std::move(path);
            return {};
        }
        error = errno;
    }
    return FileFailure(target, "cannot create a temporary file beside it: " + SystemReason(error));
}

FileResult TemporaryFile::replaceTarget() {
    if (const int error = m_file.close(); error != 0)
        return FileFailure(m_target, "cannot write the new text: " + SystemReason(error));
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return FileFailure(m_target, "cannot be replaced: " + SystemReason(errno));
    m_path.clear();
    return {};
}

std::string_view TargetOfTemporary(std::string_view name) {
    if (name.size() <= kSuffixLength + 1)
        return {};
    const std::size_t dot = name.size() - kSuffixLength - 1;
    if (name[dot] != '.' ||
        name.substr(dot + 1).find_first_not_of(kNameCharacters) != std::string_view::npos)
        return {};
    return name.substr(0, dot);
}

} // namespace valdex
