#pragma once

#include <chrono>
#include <string>

namespace valdex::test {

struct HttpAnswer {
    int status = 0;      // 0: no answer, see error
    std::string headers; // the status line and the header lines as received
    std::string body;
    std::string error;
};

// Sends "GET path HTTP/1.0" to 127.0.0.1:port and reads the answer to its end; gives up with the
// reason when the whole exchange takes longer than `allowed`.
HttpAnswer HttpGet(int port, const std::string& path,
                   std::chrono::milliseconds allowed = std::chrono::seconds(10));

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreeLocalPort();

} // namespace valdex::test
