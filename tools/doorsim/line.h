#pragma once

#include "call_counts.h"
#include "piece.h"
#include "scenario.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace doorsim {

// The door units sharing the line, or a loopback plug. Takes what the collector sends and says
// what the line sends back. The called unit stays selected until another letter is sent.
class Line final {
  public:
    // pcStart is the computer's time when doorsim starts.
    Line(const Scenario& scenario, std::time_t pcStart);

    // pcNow is the computer's time; each unit's clock runs in its own frame from it.
    std::vector<Piece> Receive(std::string_view bytes, std::time_t pcNow);

    const CallCounts& calls() const { return m_calls; }

  private:
    // A frame is the unit's naive clock time minus the real UTC time, in seconds.
    struct Unit {
        UnitSpec setup;
        std::time_t recordingFrame = 0; // the stored hours' labels: the last setting's frame
        std::time_t clockFrame = 0;     // the clock now: the recording frame plus any drift
        bool clockSet = false;          // valdex4 has set the clock since doorsim started
        bool mute = false;              // fell silent for good (mute-after-time, mute-mid-dump)

        bool answers() const { return !setup.faults.silent && !mute; }
        std::time_t labelFrame() const;
    };

    void HandleByte(char byte, std::time_t pcNow, std::vector<Piece>& out);
    void Call(char letter, std::vector<Piece>& out);
    void ReadClock(std::time_t pcNow, std::vector<Piece>& out);
    void TakeClockCharacter(char byte, std::time_t pcNow, std::vector<Piece>& out);
    void Dump(char command, std::time_t pcNow, std::vector<Piece>& out);

    // The selected unit while it still answers.
    Unit* selected();

    std::vector<Unit> m_units;
    bool m_loopback = false;
    int m_selected = -1; // index into m_units
    bool m_takingClock = false;
    bool m_endlessDump = false; // the selected unit is sending a dump without end
    std::string m_clockText;
    CallCounts m_calls;
};

} // namespace doorsim
