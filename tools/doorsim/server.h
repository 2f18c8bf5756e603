#pragma once

#include "command_line.h"
#include "line.h"
#include "line_output.h"
#include "pc_clock.h"
#include "pseudo_terminal.h"

#include <string_view>

namespace doorsim {

// Serves the line on the pseudo-terminal with poll(): what arrives goes to the units, what they
// answer goes out as it falls due. Ends on a signal from signalFd, after the idle limit, or when
// a unit hangs up the line.
class Server final {
  public:
    Server(const Options& options, PseudoTerminal& terminal, SlaveLink& link, int signalFd);

    // Returns the process exit status.
    int Run();

    // Bytes read from the collector and written to the line so far.
    long long bytesReceived() const { return m_bytesReceived; }
    long long bytesSent() const { return m_bytesSent; }

  private:
    bool FlushOutput(SteadyTime now);
    bool ReadInput(SteadyTime now);
    void DrainInput(SteadyTime now);
    int PollTimeoutMs(SteadyTime now) const;
    bool IdleTooLong(SteadyTime now) const;
    void HangUp();
    void SaveCalls();
    void Trace(const char* direction, std::string_view bytes) const;

    const RunOptions& m_run;
    PseudoTerminal& m_terminal;
    SlaveLink& m_link;
    int m_signalFd;
    PcClock m_pcClock;
    Line m_line;
    LineOutput m_output;
    SteadyTime m_lastInput;
    bool m_outputBlocked = false;
    long long m_bytesReceived = 0;
    long long m_bytesSent = 0;
};

} // namespace doorsim
