/*
 * Counts the bytes listed in kCounted, one slot for each in the same order, and writes the counts
 * out as text.
 */
#include "call_counts.h"

#include <cstdio>
#include <cstring>

namespace doorsim {
namespace {

int IndexOf(char byte) {
    // strchr also finds the terminating zero, which would give index 19, one past the last slot,
    // so a zero byte is ruled out first.
    const char* found = byte == '\0' ? nullptr : std::strchr(CallCounts::kCounted, byte);
    return found ? static_cast<int>(found - CallCounts::kCounted) : -1;
}

} // namespace

bool CallCounts::Add(char byte) {
    const int index = IndexOf(byte);
    if (index < 0)
        return false;
    ++m_counts[static_cast<std::size_t>(index)];
    return true;
}

int CallCounts::of(char byte) const {
    const int index = IndexOf(byte);
    return index < 0 ? 0 : m_counts[static_cast<std::size_t>(index)];
}

int CallCounts::total() const {
    int sum = 0;
    for (int count : m_counts)
        sum += count;
    return sum;
}

std::string CallCounts::Format() const {
    std::string text;
    for (std::size_t index = 0; index < m_counts.size(); ++index)
        text += std::string(1, kCounted[index]) + ' ' + std::to_string(m_counts[index]) + '\n';
    return text;
}

bool WriteCallCountsFile(const std::string& path, const CallCounts& counts) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const std::string text = counts.Format();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    // Buffered data may fail to be written only at fclose, so its result counts too. The old file
    // is replaced only after both succeed; the temporary file lies beside it, which keeps the
    // rename within one directory.
    return written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace doorsim
