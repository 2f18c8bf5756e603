/*
 * Finds a running process by its image name and ends it, first by request and then by force.
 * CloseProcess gets its handle from FindProcess, which passes the process list to
 * ChooseTargetProcess and opens the id that it picks. The same handle then serves the request, the
 * kill and both waits, which block the caller.
 */
#include "CProcessCloser.h"

#include <algorithm>
#include <cctype>

namespace {

// A kill takes effect at once unless the process is stuck in the kernel; this bounds the wait
// for that rare case, after which the takeover gives up.
constexpr int kKillWaitMs = 5000;

// The four-iterator std::equal also compares lengths, so "abc" does not match "abcd". The casts
// matter because std::tolower is undefined for negative char values other than EOF.
bool SameNameIgnoringCase(const std::string& left, const std::string& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

int ChooseTargetProcess(const std::vector<valdex::ProcessInfo>& processes,
                        const std::string& imageName, int ownProcessId) {
    if (imageName.empty())
        return 0;
    for (const valdex::ProcessInfo& process : processes) {
        if (process.pid != ownProcessId && SameNameIgnoringCase(process.imageName, imageName))
            return process.pid;
    }
    return 0;
}

valdex::ProcessHandle CProcessCloser::FindProcess(const std::string& imageName, int& processId) {
    const int target =
        ChooseTargetProcess(valdex::ListOwnProcesses(), imageName, valdex::OwnProcessId());
    if (target == 0)
        return {};
    valdex::ProcessHandle process = valdex::ProcessHandle::Open(target);
    // processId stays untouched when the process cannot be opened, for example because it ended
    // after the listing.
    if (process.valid())
        processId = target;
    return process;
}

bool CProcessCloser::CloseProcess(const std::string& imageName) {
    int processId = 0;
    const valdex::ProcessHandle process = FindProcess(imageName, processId);
    if (!process.valid())
        return false;
    valdex::SendCloseRequest(process);
    if (valdex::WaitForExit(process, kCloseWaitMs))
        return true;
    return valdex::KillProcess(process) && valdex::WaitForExit(process, kKillWaitMs);
}
