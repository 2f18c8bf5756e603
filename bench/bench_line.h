#pragma once

#include <string>

namespace valdex::bench {

// The line of a benchmark, a pseudo-terminal: the bench writes into and reads from the master,
// the program under test opens the slave by its path.
class BenchLine final {
  public:
    BenchLine() = default;
    ~BenchLine();
    BenchLine(const BenchLine&) = delete;
    BenchLine& operator=(const BenchLine&) = delete;

    // The slave starts raw: until the receiver sets up the line, the default line discipline
    // would echo and translate what the bench writes. The bench keeps the slave open, so the
    // master never reads a hang-up and the unread input can be counted.
    bool Open(std::string& error);

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

    // Bytes written into the line that the receiver has not read yet.
    long long Unread() const;

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace valdex::bench
