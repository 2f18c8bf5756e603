#pragma once

#include "platform/processes.h"
#include "platform/serial_line_identity.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace valdex {

// What the takeover knows of a running process of this user that may be a copy of the program.
struct RunningCopy {
    int pid = 0;
    // Clock ticks since the machine started.
    unsigned long long started = 0;
    std::string imageName;
    // Its command line, the program's name first.
    std::vector<std::string> arguments;
    // The line that PORT= names in the valdex4.ini of its working folder; a copy that is still
    // starting has not opened it yet.
    SerialLine configuredLine;
    // The character devices it holds open; a copy that collects holds its port.
    std::vector<dev_t> heldDevices;
};

// The copy that is starting a collection on its line.
struct ThisCopy {
    int pid = 0;
    unsigned long long started = 0;
    SerialLine line;
};

// The process that a starting collection closes so that it can have its serial line: the first
// listed process, other than the copy itself, whose image name equals imageName without regard
// to case, that started before it, whose arguments ask for a collection (not an archive command,
// the reports, the help or the version), and that collects on the same line: its valdex4.ini
// names that line, or it holds that device open. Returns 0 when there is none.
int ChooseTargetProcess(const std::vector<RunningCopy>& processes, const std::string& imageName,
                        const ThisCopy& self);

// This process as the takeover sees it, with the line its own valdex4.ini names. A line that
// cannot be told (no valdex4.ini, no port in it) leaves nothing to close.
ThisCopy DescribeThisCopy();

// Closes older copies of this program that collect on the line of the copy it acts for, one per
// call: it asks the copy to close, waits for it to end, and ends it by force when it does not.
class CProcessCloser final {
  public:
    static constexpr int kCloseWaitMs = 5000;

    explicit CProcessCloser(ThisCopy self) : m_self(std::move(self)) {}

    // True when a target was found and has ended, by itself within the wait or by force; false
    // when there was no target or it could not be ended.
    bool CloseProcess(const std::string& imageName);

    // The target's handle, or an invalid one when there is none. On success processId holds the
    // target's process id.
    ProcessHandle FindProcess(const std::string& imageName, int& processId);

  private:
    ThisCopy m_self;
};

} // namespace valdex
