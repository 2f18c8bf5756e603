/*
 * Runs doorsim as a child process and exchanges files with it in a scratch folder: the scenario
 * goes in, the call counts and the log come out. Start returns once the first output line, kept as
 * the slave path, has arrived. Stop and WaitForExit both end in ChildProcess::Wait, which reaps
 * the child.
 */
#include "harness.h"

#include <csignal>
#include <sstream>

namespace valdex::e2e {
namespace {

constexpr milliseconds kStartTimeout{5000};
constexpr milliseconds kStopTimeout{5000};

} // namespace

Doorsim::~Doorsim() {
    Stop();
}

bool Doorsim::Start(const std::string& scenarioText, const std::vector<std::string>& extraArgs,
                    const std::vector<std::pair<std::string, std::string>>& env) {
    const std::string scenario = m_folder.File("scenario");
    if (!WriteFile(scenario, scenarioText))
        return false;
    ProcessSpec launch;
    launch.program = kDoorsimPath;
    launch.args = {"--scenario", scenario, "--stats", m_folder.File("calls")};
    launch.args.insert(launch.args.end(), extraArgs.begin(), extraArgs.end());
    launch.env = env;
    launch.stderrFile = m_folder.File("doorsim.log");
    std::string error;
    if (!m_process.Start(launch, error))
        return false;
    if (m_process.ReadFirstLine(m_slavePath, kStartTimeout))
        return true;
    // No path came in time, so the child is ended here and running() is false after this failure.
    Stop();
    return false;
}

std::map<char, int> Doorsim::Calls() const {
    std::map<char, int> calls;
    std::istringstream lines(ReadFile(m_folder.File("calls")));
    char byte = 0;
    int count = 0;
    // Reading stops at the first pair that does not parse; a missing file gives an empty map.
    while (lines >> byte >> count)
        calls[byte] = count;
    return calls;
}

std::string Doorsim::Log() const {
    return ReadFile(m_folder.File("doorsim.log"));
}

bool Doorsim::Stop() {
    // After an earlier Stop or WaitForExit the child is already reaped, so a second call returns
    // false.
    if (!m_process.running())
        return false;
    m_process.Signal(SIGTERM);
    return WaitForExit(kStopTimeout);
}

bool Doorsim::WaitForExit(milliseconds timeout) {
    const ProcessResult result = m_process.Wait(timeout);
    return result.started && !result.timedOut && result.exited && result.exitCode == 0;
}

} // namespace valdex::e2e
