/*
 * Turns a reply into the bytes of one HTTP/1.1 response, and tells beforehand whether its parts
 * would keep that response intact. Check and writing are separate: ResponseBytes writes what it is
 * given without looking at it, so a reply has to pass WritableReply first. No state is kept
 * between calls.
 */
#include "http_response.h"

#include "http_server.h"

#include <algorithm>
#include <cctype>

namespace valdex {
namespace {

// The token characters of RFC 9110, which a header name is made of.
bool IsTokenChar(char c) {
    // std::isalnum is undefined for negative values other than EOF, which a plain char above 0x7f
    // can become, hence the cast.
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsHeaderName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

bool IsHeaderValue(std::string_view value) {
    // The length 3 is needed: without it the view would end before the NUL, and a NUL in the value
    // would pass.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool WrittenByResponse(std::string_view name) {
    // Header names ignore case, so "CONTENT-Length" is caught like "content-length"; a second one
    // could contradict the length ResponseBytes writes.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "content-type" || lower == "content-length" || lower == "connection" ||
           lower == "transfer-encoding";
}

void AppendHeader(std::string& bytes, std::string_view name, std::string_view value) {
    bytes.append(name).append(": ").append(value).append("\r\n");
}

} // namespace

std::string_view ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    // A status without a case, such as 418, gets an empty phrase; its status line is then
    // "HTTP/1.1 418 ", keeping the space the syntax asks for.
    return {};
}

bool WritableReply(const HttpReply& reply) {
    if (reply.status < 100 || reply.status > 999 || !IsHeaderValue(reply.contentType))
        return false;
    return std::all_of(reply.headers.begin(), reply.headers.end(), [](const auto& header) {
        return IsHeaderName(header.first) && !WrittenByResponse(header.first) &&
               IsHeaderValue(header.second);
    });
}

std::string ResponseBytes(const HttpReply& reply, bool closes) {
    std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    bytes.append(ReasonPhrase(reply.status)).append("\r\n");
    AppendHeader(bytes, "Content-Type", reply.contentType);
    // Counted in bytes, so on a connection that stays open the client can tell where this body
    // ends and the next response begins.
    AppendHeader(bytes, "Content-Length", std::to_string(reply.body.size()));
    for (const auto& [name, value] : reply.headers)
        AppendHeader(bytes, name, value);
    if (closes)
        AppendHeader(bytes, "Connection", "close");
    bytes.append("\r\n").append(reply.body);
    return bytes;
}

} // namespace valdex
