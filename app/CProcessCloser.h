#pragma once

#include "platform/processes.h"

#include <string>
#include <vector>

// The process that a new copy closes: the first listed process, other than the copy itself, whose
// image name equals imageName without regard to case. Returns 0 when there is none.
int ChooseTargetProcess(const std::vector<valdex::ProcessInfo>& processes,
                        const std::string& imageName, int ownProcessId);

// Closes older copies of this program, one per call: it asks the copy to close, waits for it to
// end, and ends it by force when it does not.
class CProcessCloser final {
  public:
    static constexpr int kCloseWaitMs = 5000;

    // True when a target was found and has ended, by itself within the wait or by force; false
    // when there was no target or it could not be ended.
    bool CloseProcess(const std::string& imageName);

    // The target's handle, or an invalid one when there is none. On success processId holds the
    // target's process id.
    valdex::ProcessHandle FindProcess(const std::string& imageName, int& processId);
};
