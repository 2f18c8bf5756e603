#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Stands in for a running copy of the program in the takeover tests: it waits to be ended. Its
// arguments are a copy's command line, which the takeover reads; what it does besides comes from
// its environment. STUB_IGNORE_CLOSE=1 has it ignore the close request, as a copy that hangs
// would; STUB_HOLD_DEVICE=PATH has it hold that device open, as a copy holds its port. It writes
// one byte to standard output once it is set up, so a test knows when to go on.
int main() {
    if (const char* ignore = std::getenv("STUB_IGNORE_CLOSE"); ignore != nullptr && *ignore == '1')
        std::signal(SIGTERM, SIG_IGN);
    if (const char* device = std::getenv("STUB_HOLD_DEVICE");
        device != nullptr && ::open(device, O_RDWR | O_NOCTTY) < 0)
        return 1;
    if (::write(STDOUT_FILENO, "r", 1) != 1)
        return 1;
    for (;;)
        ::pause();
}
