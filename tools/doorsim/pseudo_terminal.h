#pragma once

#include <string>

namespace doorsim {

// A pseudo-terminal pair in raw mode. The simulator keeps the slave side open itself, so the
// collector can close and reopen it without the master seeing a hang-up.
class PseudoTerminal final {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open(std::string& error);
    // Closes both sides: the slave's device node vanishes and its users get errors.
    void Close();

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// A symlink to the slave side at a chosen path. An old symlink there is replaced; any other
// file is left alone and the link fails.
class SlaveLink final {
  public:
    SlaveLink() = default;
    ~SlaveLink();
    SlaveLink(const SlaveLink&) = delete;
    SlaveLink& operator=(const SlaveLink&) = delete;

    bool Make(const std::string& linkPath, const std::string& target, std::string& error);
    // Removes the link if it still points at its target.
    void Remove();

  private:
    std::string m_linkPath;
    std::string m_target;
};

} // namespace doorsim
