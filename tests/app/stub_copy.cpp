#include <csignal>
#include <cstring>
#include <unistd.h>

// Stands in for a running copy of the program in the takeover tests: it waits to be ended. With
// --ignore-close it ignores the close request, as a copy that hangs would. It writes one byte to
// standard output once it is set up, so a test knows when to go on.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--ignore-close") == 0)
        std::signal(SIGTERM, SIG_IGN);
    if (::write(STDOUT_FILENO, "r", 1) != 1)
        return 1;
    for (;;)
        ::pause();
}
