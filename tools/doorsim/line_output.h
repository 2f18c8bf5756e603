#pragma once

#include "babble.h"
#include "output_queue.h"
#include "paced_line.h"
#include "scenario.h"

#include <optional>
#include <string_view>
#include <vector>

namespace doorsim {

// What goes out on the line, write by write: the units' answers as the line mode delivers them
// and, on a babbling line, noise between them.
class LineOutput final {
  public:
    LineOutput(const Scenario& scenario, SteadyTime now);

    void Add(const std::vector<Piece>& pieces, SteadyTime now) { m_answers.Add(pieces, now); }

    // The next write that is due now; empty when nothing is.
    std::string_view Due(SteadyTime now);
    // Takes the first count bytes of what Due returned as written.
    void Written(std::size_t count, SteadyTime now);
    bool HangUpDue(SteadyTime now) const;

    // When something next becomes due; none when nothing waits.
    std::optional<SteadyTime> NextDue(SteadyTime now) const;

  private:
    enum class Source { Answers, Wire, Noise };

    OutputQueue m_answers;
    std::optional<PacedLine> m_wire; // real and usb lines
    std::optional<Babble> m_babble;
    Source m_dueFrom = Source::Answers;
};

} // namespace doorsim
