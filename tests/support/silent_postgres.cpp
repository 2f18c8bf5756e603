/*
 * Plays the server's side of a PostgreSQL log-in on a loopback port and then leaves each
 * connection open without another word. The constructor sets up the listener and a stop pipe, then
 * starts a thread on serve(), which accepts clients one at a time and takes each through logIn().
 * The destructor writes to the pipe, which ends the loop, and joins the thread before closing the
 * descriptors the thread uses. The log-in count is atomic because the test reads it while that
 * thread raises it.
 */
#include "silent_postgres.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace valdex::test {
namespace {

// The request codes a client may send before its start-up message.
constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssEncryptionRequest = 80877104;
// A start-up message is far smaller than this.
constexpr std::uint32_t kLongestStartup = 10000;

// TCP may deliver a message in pieces, so this reads on until size bytes are there. A closed
// connection, an error and the receive timeout set in serve() all give false.
bool ReadExactly(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE that
// would end the test program. A partly sent text counts as failure.
bool WriteAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::uint32_t ReadUint32(const unsigned char* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return ntohl(value);
}

std::string Uint32(std::uint32_t value) {
    const std::uint32_t network = htonl(value);
    // The explicit size keeps zero bytes: 8 becomes 00 00 00 08.
    return std::string(reinterpret_cast<const char*>(&network), sizeof network);
}

// A message of the server's protocol: its type byte, its length and its body.
std::string Message(char type, const std::string& body) {
    // The length counts its own four bytes but not the type byte, so 'Z' with body "I" is sent as
    // 'Z', 00 00 00 05, 'I'.
    return type + Uint32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}

std::string Parameter(const char* name, const char* value) {
    // Name and value each end in a zero byte, added as a char so that it is kept. For
    // client_encoding and UTF8 the body is 15 + 1 + 4 + 1 = 21 bytes and the length field says 25.
    return Message('S', std::string(name) + '\0' + value + '\0');
}

} // namespace

SilentPostgres::SilentPostgres() {
    int stop[2];
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, and getsockname below reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(stop, O_CLOEXEC) != 0) {
        m_error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return;
    }
    m_port = ntohs(address.sin_port);
    // The pipe's ends reach the members only once every call has succeeded; until then they stay
    // -1, which the destructor skips.
    m_stopRead = stop[0];
    m_stopWrite = stop[1];
    m_thread = std::thread([this] { serve(); });
}

SilentPostgres::~SilentPostgres() {
    if (m_thread.joinable()) {
        [[maybe_unused]] const ssize_t written = ::write(m_stopWrite, "x", 1);
        m_thread.join();
    }
    for (const int fd : {m_listener, m_stopRead, m_stopWrite}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string SilentPostgres::uri() const {
    return "postgresql://valdex@127.0.0.1:" + std::to_string(m_port) + "/valdex";
}

void SilentPostgres::serve() {
    std::vector<int> held;
    for (;;) {
        // Filled afresh on each round, so after an interrupted poll both revents are 0 and the
        // loop simply waits again.
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents == 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Kept even when the log-in fails; the connections are closed together once the loop ends.
        held.push_back(connection);
        // A client that connects and sends nothing cannot hold the listener for ever.
        const timeval patience{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (logIn(connection))
            ++m_loggedIn;
    }
    for (const int connection : held)
        ::close(connection);
}

// Declines each encryption request, takes the start-up message and answers as a server that
// trusts the client: authentication done, its settings, ready for a query.
bool SilentPostgres::logIn(int connection) {
    for (;;) {
        unsigned char header[8];
        if (!ReadExactly(connection, header, sizeof header))
            return false;
        const std::uint32_t length = ReadUint32(header);
        const std::uint32_t code = ReadUint32(header + 4);
        if (length == 8 && (code == kSslRequest || code == kGssEncryptionRequest)) {
            if (!WriteAll(connection, "N"))
                return false;
            continue;
        }
        // The length includes the 8 header bytes already read. Without the lower bound, a length
        // of 7 would wrap round in the unsigned subtraction below and ask for about 4 GB.
        if (length < 8 || length > kLongestStartup)
            return false;
        std::vector<char> rest(length - 8);
        if (!ReadExactly(connection, rest.data(), rest.size()))
            return false;
        break;
    }
    const std::string answer = Message('R', Uint32(0)) + Parameter("server_version", "15.0") +
                               Parameter("client_encoding", "UTF8") +
                               Parameter("standard_conforming_strings", "on") +
                               Parameter("integer_datetimes", "on") +
                               Message('K', Uint32(4242) + Uint32(1)) + Message('Z', "I");
    return WriteAll(connection, answer);
}

} // namespace valdex::test
