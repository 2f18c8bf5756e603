#pragma once

#include <string>

namespace valdex {

// Turns received bytes into the text the program works with: bit 7 cleared, every CR becomes
// CR LF and then every LF LF pair becomes one LF, and an answer's text ends at its first zero
// byte. It keeps its state from one read to the next, so the text is the same however the line
// split the bytes into reads.
class ReceivedTextCleaner final {
  public:
    std::string clean(const char* bytes, int count);
    // The line fell quiet: what follows is a new answer, whose text is taken again.
    void endAnswer() { m_zeroSeen = false; }

  private:
    bool m_lastWasSingleLf = false; // the last LF emitted has no partner yet
    bool m_zeroSeen = false;        // the current answer's text has ended
};

} // namespace valdex
