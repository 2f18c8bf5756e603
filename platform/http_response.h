#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdex {

struct HttpReply;

// "OK", "Not Found" and so on for the statuses a server of ours answers; empty for others.
std::string_view ReasonPhrase(int status);

// Whether the reply can go out as it is: a status of three digits, header names that are
// tokens and not ones the response writes itself (Content-Type, Content-Length, Connection,
// Transfer-Encoding), and no CR, LF or NUL in a header value or the content type, which would
// end a header early and let the rest be read as headers or a body of its own.
bool WritableReply(const HttpReply& reply);

// The whole HTTP/1.1 response: status line, Content-Type, Content-Length, the reply's headers
// in their order, "Connection: close" when closes, and the body. The reply must be writable.
std::string ResponseBytes(const HttpReply& reply, bool closes);

} // namespace valdex
