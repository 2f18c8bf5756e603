#include "line.h"

#include "dump_text.h"
#include "pc_clock.h"
#include "unit_time.h"

#include <utility>

namespace doorsim {
namespace {

using std::chrono::milliseconds;

// Long enough for the collector to take the two sides of a gap in separate reads.
constexpr milliseconds kPieceGap{100};
constexpr char kNoise[] = "#\xa3*";
constexpr std::size_t kClockTextLength = 14;

bool IsClockCharacter(char byte) {
    return (byte >= '0' && byte <= '9') || byte == ':';
}

} // namespace

// valdex4 set each unit's clock to its local time at the previous collection, `hours` hours
// before the start; the clock has run on linearly since, and drifted by the unit's offset.
Line::Line(const Scenario& scenario, std::time_t pcStart) : m_loopback(scenario.loopback) {
    for (const UnitSpec& setup : scenario.units) {
        const std::time_t lastSet = pcStart - static_cast<std::time_t>(setup.hours) * 3600;
        const std::time_t frame = UtcOffsetAt(lastSet);
        const std::time_t drift = static_cast<std::time_t>(setup.offsetMinutes) * 60;
        m_units.push_back(Unit{setup, frame, frame + drift});
    }
}

// Until valdex4 sets the clock, the unit labels its hours by the clock as it reads, drift and
// all. A setting does not relabel the hours already stored: they keep the frame the previous
// collection set, in which they were counted.
std::time_t Line::Unit::labelFrame() const {
    return clockSet ? recordingFrame : clockFrame;
}

std::vector<Piece> Line::Receive(std::string_view bytes, std::time_t pcNow) {
    std::vector<Piece> out;
    if (m_loopback) {
        for (char byte : bytes)
            m_calls.Add(byte);
        out.push_back(Piece{milliseconds{0}, std::string(bytes)});
        return out;
    }
    for (char byte : bytes)
        HandleByte(byte, pcNow, out);
    return out;
}

Line::Unit* Line::selected() {
    if (m_selected < 0)
        return nullptr;
    Unit& unit = m_units[static_cast<std::size_t>(m_selected)];
    return unit.answers() ? &unit : nullptr;
}

void Line::HandleByte(char byte, std::time_t pcNow, std::vector<Piece>& out) {
    const bool letterOrCommand = m_calls.Add(byte);
    if (m_takingClock) {
        if (IsClockCharacter(byte)) {
            TakeClockCharacter(byte, pcNow, out);
            return;
        }
        m_takingClock = false; // anything else abandons the setting
    }
    // A unit in an endless dump stops as soon as the collector calls or commands anything.
    if (letterOrCommand && m_endlessDump) {
        m_endlessDump = false;
        out.push_back(Piece{.stopsEndless = true});
    }
    if (byte >= 'a' && byte <= 'p')
        Call(byte, out);
    else if (byte == 'T')
        ReadClock(pcNow, out);
    else if (byte == 'D' || byte == 'A')
        Dump(byte, pcNow, out);
}

// The echo is CR LF, the letter, then the prompt: four bytes in which the letter is the
// second-to-last character, also after the collector's line-end cleaning.
void Line::Call(char letter, std::vector<Piece>& out) {
    m_selected = -1;
    for (std::size_t index = 0; index < m_units.size(); ++index) {
        if (m_units[index].setup.letter == letter && m_units[index].answers())
            m_selected = static_cast<int>(index);
    }
    if (!selected())
        return;
    const UnitFaults& faults = selected()->setup.faults;
    milliseconds delay{0};
    if (faults.noise) {
        out.push_back(Piece{delay, kNoise});
        delay = kPieceGap;
    }
    const std::string echo = {'\r', '\n', letter, '>'};
    if (faults.splitEcho) {
        out.push_back(Piece{delay, echo.substr(0, 2)});
        out.push_back(Piece{kPieceGap, echo.substr(2)});
        return;
    }
    out.push_back(Piece{delay, echo});
}

// "T" echoed, the 14-character time, then CR LF and "?" while the unit waits for the new time.
void Line::ReadClock(std::time_t pcNow, std::vector<Piece>& out) {
    Unit* unit = selected();
    if (!unit || unit->setup.faults.muteAfterT)
        return;
    const std::time_t unitNow = pcNow + unit->clockFrame;
    out.push_back(
        Piece{milliseconds{0}, std::string("T").append(FormatUnitTime(unitNow)).append("\r\n?")});
    if (unit->setup.faults.muteAfterTime) {
        unit->mute = true; // the time text is its last word
        return;
    }
    m_takingClock = true;
    m_clockText.clear();
}

// Each clock character is echoed in a write of its own; the last one comes with the prompt.
void Line::TakeClockCharacter(char byte, std::time_t pcNow, std::vector<Piece>& out) {
    Unit* unit = selected();
    m_clockText += byte;
    std::string reply(1, byte);
    if (m_clockText.size() == kClockTextLength) {
        m_takingClock = false;
        std::time_t setTime = 0;
        if (ParseUnitTime(m_clockText, setTime)) {
            unit->clockFrame = setTime - pcNow;
            unit->clockSet = true;
        }
        if (!unit->setup.faults.noClockPrompt)
            reply += "\r\n>";
    }
    out.push_back(Piece{milliseconds{0}, reply});
}

void Line::Dump(char command, std::time_t pcNow, std::vector<Piece>& out) {
    Unit* unit = selected();
    if (!unit)
        return;
    DumpReply reply = BuildDumpReply(command, unit->setup, pcNow + unit->labelFrame());
    m_endlessDump = reply.endlessRest.has_value();
    out.push_back(Piece{.bytes = reply.text, .endlessRest = std::move(reply.endlessRest)});
    unit->mute = unit->setup.faults.muteMidDump; // half a dump is its last word
    if (reply.hangUp)
        out.push_back(Piece{kPieceGap, "", true});
}

} // namespace doorsim
