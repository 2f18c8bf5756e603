#include "terminal_password.h"

#include "platform/file_descriptor.h"
#include "platform/file_reasons.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace valdex {
namespace {

constexpr const char* kStandardInput = "standard input";

// The terminal on standard input with its echo off until the object goes; a newline still
// shows, so the next prompt starts a line of its own.
class EchoOff final {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &m_before) != 0)
            return;
        termios quiet = m_before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_off = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_off)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_before);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool off() const { return m_off; }

  private:
    termios m_before{};
    bool m_off = false;
};

// One line of standard input, read a byte at a time so that nothing after it is taken. A line
// longer than longest is read to its end and refused.
FileResult ReadLine(std::size_t longest, std::string& line) {
    line.clear();
    bool ended = false;
    bool tooLong = false;
    char byte = 0;
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemFailure(kStandardInput, errno);
        if (got == 0)
            break;
        ended = byte == '\n';
        if (ended)
            break;
        if (line.size() == longest)
            tooLong = true;
        else
            line.push_back(byte);
    }
    if (tooLong)
        return FileFailure(kStandardInput,
                           "the password is longer than " + std::to_string(longest) + " bytes");
    if (!ended && line.empty())
        return FileFailure(kStandardInput, "no password given");
    return {};
}

FileResult Ask(const char* prompt, std::size_t longest, std::string& answer) {
    if (!WriteAll(STDERR_FILENO, prompt))
        return SystemFailure("standard error", errno);
    return ReadLine(longest, answer);
}

FileResult AskTwice(std::size_t longest, std::string& password) {
    const EchoOff echoOff;
    if (!echoOff.off())
        return FileFailure(kStandardInput,
                           "cannot turn the terminal's echo off: " + SystemReason(errno));
    std::string first;
    std::string again;
    FileResult result = Ask("Password: ", longest, first);
    if (result.ok)
        result = Ask("Again: ", longest, again);
    if (result.ok && first != again)
        result = FileFailure(kStandardInput, "the two passwords differ");
    if (result.ok)
        password = first;
    return result;
}

} // namespace

FileResult ReadNewPassword(std::size_t longest, std::string& password) {
    if (::isatty(STDIN_FILENO) == 1)
        return AskTwice(longest, password);
    return ReadLine(longest, password);
}

} // namespace valdex
