#include "http_request_head.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace valdex {
namespace {

constexpr int kBadRequest = 400;
constexpr int kContentTooLarge = 413;
constexpr int kHeadTooLarge = 431;
// Qt's header parser gives up on more fields, or a longer field line, and then reads the head
// as having no fields at all: no Content-Length, so it would take a body for the next request.
constexpr std::size_t kMaxHeaderFields = 100;
constexpr std::size_t kMaxFieldLineBytes = std::size_t{8} * 1024;

bool IsBlankBeforeRequest(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v';
}

// The token characters of RFC 9110 (methods and header names).
bool IsTokenChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool IsVisible(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

// A field value: visible characters, spaces, tabs and bytes above 0x7f (obsolete text).
bool IsFieldValue(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view TrimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The head's lines without their line ends; false when a CR stands anywhere but before an LF.
bool SplitLines(std::string_view head, std::vector<std::string_view>& lines) {
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find('\n', start);
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
            return false;
        lines.push_back(line);
        start = end + 1;
    }
    return true;
}

// "METHOD /target HTTP/1.0" or "... HTTP/1.1", single spaces; sets whether HTTP/1.1.
bool ReadRequestLine(std::string_view line, bool& http11) {
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos)
        return false;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!IsToken(method) || target.empty() || target.front() != '/' || !IsVisible(target))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    http11 = version == "HTTP/1.1";
    return true;
}

struct BodyHeaders {
    int contentLengths = 0;
    std::size_t contentLength = 0;
    bool contentLengthBad = false;
    bool transferEncoding = false;
};

void NoteBodyHeader(const std::string& name, std::string_view value, BodyHeaders& body) {
    if (name == "transfer-encoding")
        body.transferEncoding = true;
    if (name != "content-length")
        return;
    ++body.contentLengths;
    // Eighteen digits at most, so the number fits whatever its value.
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        body.contentLengthBad = true;
        return;
    }
    body.contentLength = 0;
    for (const char digit : value)
        body.contentLength = body.contentLength * 10 + static_cast<std::size_t>(digit - '0');
}

// The headers that decide what becomes of the connection after the head.
struct ConnectionHeaders {
    std::string connection; // every Connection value, lower-cased, each after a comma
    std::string upgrade;    // every Upgrade value, lower-cased, joined as Qt joins them
};

void NoteConnectionHeader(const std::string& name, std::string_view value,
                          ConnectionHeaders& headers) {
    if (name == "connection")
        headers.connection.append(",").append(Lowered(value));
    if (name != "upgrade")
        return;
    if (!headers.upgrade.empty())
        headers.upgrade.append(", ");
    headers.upgrade.append(Lowered(value));
}

} // namespace

HeadVerdict JudgeRequestHead(std::string_view head, std::size_t maxBodyBytes) {
    std::vector<std::string_view> lines;
    bool http11 = false;
    if (!SplitLines(head, lines) || lines.empty() || !ReadRequestLine(lines.front(), http11))
        return {kBadRequest, false};
    // The first line is the request line, the last the blank one that ends the head.
    if (lines.size() > kMaxHeaderFields + 2)
        return {kHeadTooLarge, false};
    BodyHeaders body;
    ConnectionHeaders connection;
    for (std::size_t index = 1; index + 1 < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (line.size() > kMaxFieldLineBytes)
            return {kHeadTooLarge, false};
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return {kBadRequest, false};
        const std::string_view value = TrimmedBlanks(line.substr(colon + 1));
        if (!IsFieldValue(value))
            return {kBadRequest, false};
        const std::string name = Lowered(line.substr(0, colon));
        NoteBodyHeader(name, value, body);
        NoteConnectionHeader(name, value, connection);
    }
    if (body.contentLengthBad || body.contentLengths > 1)
        return {kBadRequest, false};
    if (body.transferEncoding || body.contentLength > maxBodyBytes)
        return {kContentTooLarge, false};
    // Qt would hand the connection to a WebSocket server, and this server runs none.
    const bool upgrade = connection.connection.find("upgrade") != std::string::npos;
    if (upgrade && connection.upgrade == "websocket")
        return {kBadRequest, false};
    const bool close = connection.connection.find("close") != std::string::npos;
    const bool keepAliveAsked = connection.connection.find("keep-alive") != std::string::npos;
    return {0, http11 ? !close : keepAliveAsked && !close, body.contentLength};
}

void RequestHeadReader::read(std::string_view bytes, std::deque<HeadVerdict>& verdicts) {
    while (!bytes.empty() && !m_stopped) {
        const std::size_t body = std::min(m_bodyLeft, bytes.size());
        m_bodyLeft -= body;
        bytes.remove_prefix(body);
        if (bytes.empty())
            return;
        const char c = bytes.front();
        bytes.remove_prefix(1);
        ++m_seen;
        if (m_seen > m_bounds.maxHeadBytes) {
            verdicts.push_back({kHeadTooLarge, false});
            m_stopped = true;
            return;
        }
        if (m_head.empty() && IsBlankBeforeRequest(c))
            continue;
        m_head.push_back(c);
        if (c != '\n' || !(m_head.ends_with("\n\n") || m_head.ends_with("\n\r\n")))
            continue;
        const HeadVerdict verdict = JudgeRequestHead(m_head, m_bounds.maxBodyBytes);
        verdicts.push_back(verdict);
        m_head.clear();
        m_seen = 0;
        m_bodyLeft = verdict.bodyBytes;
        if (verdict.status != 0)
            m_stopped = true;
    }
}

} // namespace valdex
