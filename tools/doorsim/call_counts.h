#pragma once

#include <array>
#include <string>

namespace doorsim {

// How often the collector sent each unit letter and each unit command, so tests can count
// calls and retries from the line's side.
class CallCounts final {
  public:
    // Letters a to p, then the commands T, D and A, in the order the counts file lists them.
    static constexpr char kCounted[] = "abcdefghijklmnopTDA";

    // Counts the byte when it is a letter or a command; returns whether it was counted.
    bool Add(char byte);
    int of(char byte) const;
    int total() const;

    // One line per counted byte: the byte, a space, the count.
    std::string Format() const;

  private:
    std::array<int, sizeof kCounted - 1> m_counts{};
};

// Replaces the file with the counts in one rename, so a reader never sees half a file.
bool WriteCallCountsFile(const std::string& path, const CallCounts& counts);

} // namespace doorsim
