#include "process_closer.h"

#include "app/program_arguments.h"
#include "config/config_keys.h"
#include "config/config_text.h"
#include "platform/process_inspection.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <optional>

namespace valdex {
namespace {

// A kill takes effect at once unless the process is stuck in the kernel; this bounds the wait
// for that rare case, after which the takeover gives up.
constexpr int kKillWaitMs = 5000;

// Far more than any valdex4.ini holds; a larger file in a copy's folder is not read.
constexpr std::size_t kMaxConfigBytes = std::size_t{1024} * 1024;

bool SameNameIgnoringCase(const std::string& left, const std::string& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// The process id breaks a tie of two copies started within one clock tick, so that of two
// copies starting together exactly one closes the other.
bool StartedBefore(const RunningCopy& process, const ThisCopy& self) {
    return process.started < self.started ||
           (process.started == self.started && process.pid < self.pid);
}

// Read as that copy read them: only a poll run needs the serial line.
bool AsksForCollection(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return false;
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromLocal8Bit(argument));
    return ParseProgramArguments(list).request == ProgramRequest::Run;
}

bool CollectsOnLine(const RunningCopy& process, const SerialLine& line) {
    if (SameSerialLine(process.configuredLine, line))
        return true;
    return line.device && std::find(process.heldDevices.begin(), process.heldDevices.end(),
                                    *line.device) != process.heldDevices.end();
}

SerialLine ConfiguredLine(int pid) {
    const std::optional<std::string> text =
        ReadFileInWorkingFolder(pid, kConfigFileName, kMaxConfigBytes);
    if (!text)
        return {};
    return IdentifySerialLine(GetConfigValue(*text, keys::kPort));
}

// The processes of that name other than this one, each as far as it could be read; one that
// ended meanwhile is left out.
std::vector<RunningCopy> DescribeCopies(const std::string& imageName, int ownProcessId) {
    std::vector<RunningCopy> copies;
    for (ProcessInfo& process : ListOwnProcesses()) {
        if (process.pid == ownProcessId || !SameNameIgnoringCase(process.imageName, imageName))
            continue;
        const std::optional<unsigned long long> started = ProcessStartTime(process.pid);
        if (!started)
            continue;
        copies.push_back({process.pid, *started, std::move(process.imageName),
                          ProcessArguments(process.pid), ConfiguredLine(process.pid),
                          HeldCharacterDevices(process.pid)});
    }
    return copies;
}

} // namespace

int ChooseTargetProcess(const std::vector<RunningCopy>& processes, const std::string& imageName,
                        const ThisCopy& self) {
    if (imageName.empty())
        return 0;
    for (const RunningCopy& process : processes) {
        if (process.pid != self.pid && SameNameIgnoringCase(process.imageName, imageName) &&
            StartedBefore(process, self) && AsksForCollection(process.arguments) &&
            CollectsOnLine(process, self.line))
            return process.pid;
    }
    return 0;
}

ThisCopy DescribeThisCopy() {
    const int pid = OwnProcessId();
    // Without its own start no process counts as older, and nothing is closed.
    return {pid, ProcessStartTime(pid).value_or(0), ConfiguredLine(pid)};
}

ProcessHandle CProcessCloser::FindProcess(const std::string& imageName, int& processId) {
    const std::vector<RunningCopy> copies = DescribeCopies(imageName, m_self.pid);
    const int target = ChooseTargetProcess(copies, imageName, m_self);
    if (target == 0)
        return {};
    ProcessHandle process = ProcessHandle::ForProcess(target);
    // The id may have gone to a new process since the look; the handle holds whoever has it now,
    // and the start time tells whether that is still the copy that was chosen.
    const auto chosen =
        std::find_if(copies.begin(), copies.end(),
                     [target](const RunningCopy& copy) { return copy.pid == target; });
    if (!process.valid() || ProcessStartTime(target) != chosen->started)
        return {};
    processId = target;
    return process;
}

bool CProcessCloser::CloseProcess(const std::string& imageName) {
    int processId = 0;
    const ProcessHandle process = FindProcess(imageName, processId);
    if (!process.valid())
        return false;
    SendCloseRequest(process);
    if (WaitForExit(process, kCloseWaitMs))
        return true;
    return KillProcess(process) && WaitForExit(process, kKillWaitMs);
}

} // namespace valdex
