/*
 * Runs a single-threaded poll loop between the pseudo-terminal and the simulated line. Each pass
 * first looks for a due hang-up, then writes what is due, and then sleeps until input, a signal,
 * room for output or the next deadline. Bytes read go to m_line, and its answers wait in m_output
 * until their time. m_outputBlocked links the steps: FlushOutput sets it when the terminal takes
 * no more, and POLLOUT clears it.
 */
#include "server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace doorsim {
namespace {

constexpr std::size_t kReadSize = 4096;

SteadyTime Now() {
    return std::chrono::steady_clock::now();
}

// Going through unsigned char keeps bytes from 0x80 up at two hex digits; as a negative char they
// would be widened to eight.
std::string Escaped(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte == '\r')
            text += "\\r";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        } else
            text += static_cast<char>(byte);
    }
    return text;
}

} // namespace

// m_run refers into options, which therefore must outlive the server. m_pcClock has to stay
// declared before m_line, whose construction already asks it for the time.
Server::Server(const Options& options, PseudoTerminal& terminal, SlaveLink& link, int signalFd)
    : m_run(options.run), m_terminal(terminal), m_link(link), m_signalFd(signalFd),
      m_pcClock(options.scenario.clockStart, Now()), m_line(options.scenario, m_pcClock.At(Now())),
      m_output(options.scenario, Now()), m_lastInput(Now()) {}

int Server::Run() {
    SaveCalls();
    for (;;) {
        SteadyTime now = Now();
        if (m_output.HangUpDue(now)) {
            HangUp();
            return 0;
        }
        if (!FlushOutput(now))
            return 1;
        // POLLOUT is asked for only while output is blocked. A terminal with room is writable all
        // the time, and poll would return at once in every pass.
        const short lineEvents = POLLIN | (m_outputBlocked ? POLLOUT : 0);
        pollfd fds[2] = {{m_terminal.master(), lineEvents, 0}, {m_signalFd, POLLIN, 0}};
        if (poll(fds, 2, PollTimeoutMs(now)) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "doorsim: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        now = Now();
        if (fds[1].revents & POLLIN) {
            DrainInput(now);
            return 0;
        }
        // Input is looked at before a hang-up, so bytes that arrived ahead of it are still read.
        if (fds[0].revents & POLLIN) {
            if (!ReadInput(now))
                return 1;
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            std::fprintf(stderr, "doorsim: the pseudo-terminal closed\n");
            return 1;
        }
        if (fds[0].revents & POLLOUT)
            m_outputBlocked = false;
        if (IdleTooLong(now))
            return 0;
    }
}

bool Server::FlushOutput(SteadyTime now) {
    if (m_outputBlocked)
        return true;
    for (std::string_view bytes = m_output.Due(now); !bytes.empty(); bytes = m_output.Due(now)) {
        const ssize_t written = ::write(m_terminal.master(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A full terminal is no failure: the bytes stay in m_output, and sending resumes after
            // POLLOUT.
            if (errno == EAGAIN) {
                m_outputBlocked = true;
                return true;
            }
            std::fprintf(stderr, "doorsim: write failed: %s\n", std::strerror(errno));
            return false;
        }
        // A write may take only part of the bytes. Just that part is counted, traced and reported
        // to m_output, and the rest waits until there is room.
        const auto count = static_cast<std::size_t>(written);
        m_bytesSent += written;
        Trace("->", bytes.substr(0, count));
        m_output.Written(count, now);
        if (count < bytes.size()) {
            m_outputBlocked = true;
            return true;
        }
    }
    return true;
}

bool Server::ReadInput(SteadyTime now) {
    char buffer[kReadSize];
    const ssize_t got = ::read(m_terminal.master(), buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0) {
        std::fprintf(stderr, "doorsim: read failed: %s\n", std::strerror(errno));
        return false;
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    m_bytesReceived += got;
    Trace("<-", bytes);
    m_lastInput = now;
    const int callsBefore = m_line.calls().total();
    m_output.Add(m_line.Receive(bytes, m_pcClock.At(now)), now);
    // Counted before any answer goes out, so a reader that has seen the answer sees the count.
    if (m_line.calls().total() != callsBefore)
        SaveCalls();
    return true;
}

// Counts what the collector sent before the signal, so the final counts are complete.
void Server::DrainInput(SteadyTime now) {
    char buffer[kReadSize];
    ssize_t got = 0;
    // The master is non-blocking, so the loop ends when nothing is left to read. The answers from
    // Receive are dropped, as only the call counts still matter.
    while ((got = ::read(m_terminal.master(), buffer, sizeof buffer)) > 0) {
        m_bytesReceived += got;
        m_line.Receive(std::string_view(buffer, static_cast<std::size_t>(got)), m_pcClock.At(now));
    }
    SaveCalls();
}

int Server::PollTimeoutMs(SteadyTime now) const {
    std::optional<SteadyTime> wake;
    // While output is blocked its due time is left out. It may already have passed, which would
    // make the timeout 0 and keep the loop spinning until there is room.
    if (!m_outputBlocked)
        wake = m_output.NextDue(now);
    if (m_run.exitAfterIdleSeconds > 0) {
        const SteadyTime idleEnd = m_lastInput + std::chrono::seconds(m_run.exitAfterIdleSeconds);
        wake = wake ? std::min(*wake, idleEnd) : idleEnd;
    }
    if (!wake)
        return -1;
    // Rounded up, because 0.4 ms cut to 0 would make poll return again and again before the
    // deadline. A deadline already past is raised to 0, since a negative timeout makes poll wait
    // without limit.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

bool Server::IdleTooLong(SteadyTime now) const {
    return m_run.exitAfterIdleSeconds > 0 &&
           now - m_lastInput >= std::chrono::seconds(m_run.exitAfterIdleSeconds);
}

void Server::HangUp() {
    Trace("--", "hang up");
    m_terminal.Close();
    // This still works with the device gone, because Remove compares the link's text and does not
    // follow it.
    m_link.Remove();
    SaveCalls();
}

void Server::SaveCalls() {
    // A failed write is reported but does not end the run.
    if (!m_run.statsPath.empty() && !WriteCallCountsFile(m_run.statsPath, m_line.calls()))
        std::fprintf(stderr, "doorsim: cannot write %s\n", m_run.statsPath.c_str());
}

void Server::Trace(const char* direction, std::string_view bytes) const {
    if (m_run.trace)
        std::fprintf(stderr, "doorsim %s %s\n", direction, Escaped(bytes).c_str());
}

} // namespace doorsim
