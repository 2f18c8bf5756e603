// doorsim: plays the door units of a store's counter line on a pseudo-terminal, for people
// trying the collector by hand and for the end-to-end tests.
#include "command_line.h"
#include "pseudo_terminal.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Termination signals arrive through a descriptor that the server polls with the line.
int TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        return -1;
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "doorsim: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    doorsim::Options options;
    std::string error;
    if (!doorsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options,
                                   error)) {
        std::fprintf(stderr, "doorsim: %s\n(doorsim --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(doorsim::kUsage, stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = TerminationSignals();
    if (signalFd < 0)
        return Fail("cannot take the termination signals");
    doorsim::PseudoTerminal terminal;
    if (!terminal.Open(error))
        return Fail(error);
    doorsim::SlaveLink link;
    if (!options.run.linkPath.empty() &&
        !link.Make(options.run.linkPath, terminal.slavePath(), error))
        return Fail(error);
    std::printf("%s\n", terminal.slavePath().c_str());
    std::fflush(stdout);
    doorsim::Server server(options, terminal, link, signalFd);
    const int status = server.Run();
    if (options.run.countBytes)
        std::fprintf(stderr, "doorsim: bytes received %lld, sent %lld\n", server.bytesReceived(),
                     server.bytesSent());
    ::close(signalFd);
    return status;
}
