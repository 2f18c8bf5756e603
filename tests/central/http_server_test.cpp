/*
 * Drives an HTTP server over real sockets and checks what comes back: statuses, headers, bodies,
 * their order, and when the connection closes. ServerThread runs the server on an event loop in
 * its own thread and gives out the port; blocking clients send raw request text, so malformed
 * input is as easy to send as good. Tables of rows feed the parameterised tests for bad input,
 * reply headers and routes, while the other tests deal with timing, workers and connection limits.
 * Many send a further request on the same connection, which works only if the one before it was
 * consumed exactly.
 */
#include "platform/http_server.h"
#include "tests/support/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <charconv>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace valdex;
using namespace valdex::test;
using namespace std::chrono_literals;

// A handler that answers after the milliseconds its query names, on a worker.
HttpReply SlowReply(const HttpRequest& request) {
    // Stays 0 when the query holds no number, and the handler then answers without a pause.
    int milliseconds = 0;
    std::from_chars(request.query.data(), request.query.data() + request.query.size(),
                    milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return {200, "text/plain", "slept " + request.query + "\n", {}};
}

// What a handler was given, as text: method, peer, the first X-Test, every header name and
// the body.
HttpReply EchoReply(const HttpRequest& request) {
    // Names are joined in the order of request.headers, repeats included, so a test can check
    // order, duplicates and letter case in one line.
    std::string names;
    for (const auto& [name, value] : request.headers)
        names += name + ",";
    return {200,
            "text/plain",
            "method " + request.method + "\npeer " + request.peer + "\nx-test " +
                std::string(request.header("x-test")) + "\nnames " + names + "\nbody " +
                request.body,
            {}};
}

// The server on 127.0.0.1 and a free port, on an event loop in a thread of its own, so the
// test's blocking clients can talk to it. It serves /metrics (GET), /echo (GET and POST),
// /slow (GET, on a worker), everything under /static/ (GET) and whatever addRoutes adds.
class ServerThread final {
  public:
    // Returns only once the thread has handed over its port. That wait is what lets the lambda
    // hold listening and addRoutes by reference, though both end with the constructor call; bounds
    // is copied.
    explicit ServerThread(
        HttpBounds bounds, std::function<void(HttpServer&)> addRoutes = [](HttpServer&) {}) {
        std::promise<int> listening;
        auto port = listening.get_future();
        m_thread = std::thread([this, bounds, &listening, &addRoutes] {
            // Declared before the server, so the server is destroyed first. Both are created and
            // destroyed on this thread, where their events run.
            QEventLoop loop;
            HttpServer server(bounds);
            server.route("/metrics", [](const HttpRequest& request) {
                return HttpReply{200, "text/plain", "up 1\nquery " + request.query + "\n", {}};
            });
            server.route(HttpRoute{"/echo", {"GET", "POST"}}, EchoReply);
            server.route(HttpRoute{"/slow", {"GET"}, false, true}, SlowReply);
            server.route(HttpRoute{"/static/", {"GET"}, true}, [](const HttpRequest& request) {
                return HttpReply{200, "text/plain", "file " + request.path, {}};
            });
            // Routes are added before the server listens, so no request can arrive ahead of its
            // route.
            addRoutes(server);
            const HttpResult listened = server.listen("127.0.0.1", 0);
            // Must be set before the port is handed over: the constructor returns after that, and
            // the destructor then relies on a loop being there.
            m_loop = &loop;
            // A failed listen still fulfils the promise, with 0, or the constructor would wait for
            // ever.
            listening.set_value(listened.ok ? server.port() : 0);
            loop.exec();
        });
        m_port = port.get();
    }

    ~ServerThread() {
        // Queued, so that quit runs on the loop's own thread. It also works if the thread has not
        // yet reached exec(): the event waits for it, whereas a direct quit() made before exec()
        // would be lost.
        QMetaObject::invokeMethod(m_loop.load(), "quit", Qt::QueuedConnection);
        m_thread.join();
    }

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    int port() const { return m_port; }

  private:
    std::thread m_thread;
    // Points at a local variable of the thread's function, so it is valid only until that function
    // returns.
    std::atomic<QEventLoop*> m_loop = nullptr;
    int m_port = 0;
};

// Each extra header must bring its own CRLF, because the blank line that ends the head is appended
// straight after them.
std::string Get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Content-Length is the body's size in bytes, so a body may hold anything, even blank lines or a
// whole request.
std::string Post(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The CRLF on both sides is part of the search, so only a whole line matches, not a piece of a
// longer one. The status line has no CRLF before it and cannot be found this way.
bool HasLine(const std::string& response, const std::string& line) {
    return response.find("\r\n" + line + "\r\n") != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so each one gets a fresh server with the default
// bounds and no connections left from another.
class HttpServerTest : public testing::Test {
  protected:
    ServerThread m_server{HttpBounds{}};
};

// The second request goes out on the same client, so it is answered only if the server kept the
// connection. Its empty query also shows that nothing of the first request is carried over.
TEST_F(HttpServerTest, ServesARoutedPathWithItsQueryAndKeepsTheConnection) {
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.send(Get("/metrics?x=1")));
    const std::string first = client.response(5s);
    EXPECT_EQ(StatusOf(first), 200) << first;
    EXPECT_NE(first.find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(first), "up 1\nquery x=1\n");
    ASSERT_TRUE(client.send(Get("/metrics")));
    EXPECT_EQ(BodyOf(client.response(5s)), "up 1\nquery \n");
}

struct BadInput {
    const char* name;
    // Sent exactly as it stands, so a row must bring its own blank line where the head is to end.
    std::string bytes;
    int status;
    // True when the response must say Connection: close and the connection must end; false when a
    // further request must still be served on it.
    bool closes;
};

class HttpBadInputTest : public testing::TestWithParam<BadInput> {
  protected:
    ServerThread m_server{HttpBounds{}};
};

// The request sent in the open case also checks framing. After GetWithBody, for example, the three
// bytes abc must have been consumed, or they would run into the next request line and spoil it.
TEST_P(HttpBadInputTest, GetsItsStatus) {
    const BadInput& row = GetParam();
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.connected());
    // A client cut off while still sending may not finish; the answer must come all the same.
    client.send(row.bytes);
    const std::string response = client.response(5s);
    EXPECT_EQ(StatusOf(response), row.status) << response;
    if (row.closes) {
        EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos) << response;
        EXPECT_TRUE(client.closedWithin(5s));
    } else {
        ASSERT_TRUE(client.send(Get("/metrics")));
        EXPECT_EQ(StatusOf(client.response(5s)), 200);
    }
}

// Builds at least 1 MiB of header lines, each short in itself, far beyond the 16 KiB head that
// still passes.
std::string HugeHeaders() {
    std::string headers;
    for (int index = 0; headers.size() < 1024 * 1024; ++index)
        headers += "X-Filler-" + std::to_string(index) + ": " + std::string(100, 'x') + "\r\n";
    return Get("/metrics", headers);
}

// A head just at the bound passes; one byte more does not. The padding is spread over header
// lines of 4,000 bytes, well below the longest field line Qt's parser takes.
std::string HeadOfSize(std::size_t size) {
    // The size counts everything from the request line to the blank line. For 16,384 the request
    // line takes 23 bytes and four padding lines take 4,000 each, which leaves 361: 7 for the last
    // line's name, 350 for its padding and 4 for the two line ends.
    const std::string start = "GET /metrics HTTP/1.1\r\n";
    std::string head = start;
    // The 9 bytes taken off the padding are the 7 of "X-Pad: " and the 2 of the CRLF, so each
    // round adds exactly 4,000.
    while (size - head.size() > 4000 + 2)
        head += "X-Pad: " + std::string(4000 - 9, 'p') + "\r\n";
    // At least 11 bytes must be left here, or the unsigned subtraction wraps round to a huge
    // count. The sizes used leave 361 and 362.
    return head + "X-Pad: " + std::string(size - head.size() - 11, 'p') + "\r\n\r\n";
}

// The index gives each line a name of its own. Get() adds a Host line, so a count of 99 makes a
// request of 100 fields.
std::string HeaderLines(int count, std::size_t valueSize) {
    std::string lines;
    for (int index = 0; index < count; ++index)
        lines += "X-Field-" + std::to_string(index) + ": " + std::string(valueSize, 'v') + "\r\n";
    return lines;
}

// Bounds are tested in pairs, the last value that passes and the first that fails: 16,384 and
// 16,385 bytes for head and body, 100 and 101 header fields. Rows that expect 200, 404 or 405 on
// an open connection are well-formed requests, after which the server still knows where the next
// one starts. The Http10 rows follow the protocol's defaults: version 1.0 closes after the answer
// unless the client asks for keep-alive, and 1.1 stays open unless it asks for close.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpBadInputTest,
    testing::Values(
        BadInput{"MalformedRequestLine", "BLAH\r\n\r\n", 400, true},
        BadInput{"NoVersion", "GET /metrics\r\n\r\n", 400, true},
        BadInput{"Http2Version", "GET /metrics HTTP/2.0\r\n\r\n", 400, true},
        BadInput{"TargetWithoutSlash", "GET metrics HTTP/1.1\r\n\r\n", 400, true},
        BadInput{"HeaderWithoutColon", "GET /metrics HTTP/1.1\r\nHost 1\r\n\r\n", 400, true},
        BadInput{"BareCarriageReturn", "GET /metrics HTTP/1.1\r\nA: b\rc\r\n\r\n", 400, true},
        BadInput{"TwoContentLengths", Get("/metrics", "Content-Length: 0\r\nContent-Length: 0\r\n"),
                 400, true},
        BadInput{"HugeHeaders", HugeHeaders(), 431, true},
        BadInput{"HeadOneByteTooLarge", HeadOfSize(16 * 1024 + 1), 431, true},
        BadInput{"HeadAtTheBound", HeadOfSize(16 * 1024), 200, false},
        BadInput{"PostWithBody", Post("/echo", "a=1&b=2"), 200, false},
        BadInput{"BodyAtTheBound", Post("/echo", std::string(16 * 1024, 'b')), 200, false},
        BadInput{"BodyOneByteOverTheBound", Post("/echo", std::string(16 * 1024 + 1, 'b')), 413,
                 true},
        BadInput{"HugeContentLength",
                 "POST /echo HTTP/1.1\r\nContent-Length: 999999999999999999\r\n\r\n", 413, true},
        BadInput{"SignedContentLength", "POST /echo HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", 400,
                 true},
        BadInput{"HundredHeaderFields", Get("/metrics", HeaderLines(99, 10)), 200, false},
        BadInput{"HundredAndOneHeaderFields", Get("/metrics", HeaderLines(100, 10)), 431, true},
        BadInput{"FieldLineOverQtsBound",
                 Get("/metrics", "X-Long: " + std::string(8200, 'l') + "\r\n"), 431, true},
        BadInput{"WebSocketUpgrade",
                 Get("/metrics", "Connection: Upgrade\r\nUpgrade: websocket\r\n"), 400, true},
        BadInput{"ChunkedBody",
                 "POST /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
                 "\r\n",
                 413, true},
        BadInput{"GetWithBody", Get("/metrics", "Content-Length: 3\r\n") + "abc", 200, false},
        BadInput{"PostWithoutBody", "POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405,
                 false},
        BadInput{"Head", "HEAD /metrics HTTP/1.1\r\n\r\n", 405, false},
        BadInput{"UnknownPath", Get("/secret"), 404, false},
        BadInput{"BlankLinesBeforeRequest", "\r\n\r\n" + Get("/metrics"), 200, false},
        BadInput{"Http10Closes", "GET /metrics HTTP/1.0\r\n\r\n", 200, true},
        BadInput{"Http10KeepAliveStays", "GET /metrics HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
                 200, false},
        BadInput{"ConnectionCloseCloses", Get("/metrics", "Connection: close\r\n"), 200, true}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Requests sent together are answered in their order; a bad one after a good one is answered
// after it, and ends the connection.
TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrderUpToTheBadOne) {
    HttpClient client(m_server.port());
    // The n=3 request lies behind the malformed one. After a request that cannot be parsed the
    // start of the next is unknown, so the test expects the 400 and then the close, not a fifth
    // answer.
    ASSERT_TRUE(client.send(Get("/metrics?n=1") + Get("/nope") + Get("/metrics?n=2") +
                            "BLAH\r\n\r\n" + Get("/metrics?n=3")));
    const std::string first = client.response(5s);
    EXPECT_EQ(BodyOf(first), "up 1\nquery n=1\n");
    EXPECT_EQ(StatusOf(client.response(5s)), 404);
    EXPECT_EQ(BodyOf(client.response(5s)), "up 1\nquery n=2\n");
    EXPECT_EQ(StatusOf(client.response(5s)), 400);
    EXPECT_TRUE(client.closedWithin(5s));
}

// Sending single bytes lets a read end anywhere: inside the request line, inside a header name, or
// between the CR and LF of a line end. The 42 bytes take only a fraction of the time bound.
TEST_F(HttpServerTest, ARequestSentInPiecesIsServed) {
    HttpClient client(m_server.port());
    const std::string request = Get("/metrics");
    for (const char c : request) {
        ASSERT_TRUE(client.send(std::string(1, c)));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(StatusOf(client.response(5s)), 200);
}

// A client that trickles its request a byte a second never finishes it: 408 at the time
// bound (10 s), while other clients are served at once all along.
TEST_F(HttpServerTest, SlowlorisGets408AndBlocksNobody) {
    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> refused{false};
    std::string slowResponse;
    std::thread slowloris([&] {
        HttpClient slow(m_server.port());
        // The request is 152 bytes long, so at one byte a second it would need over two and a half
        // minutes, far beyond the time bound.
        const std::string request = Get("/metrics", "X-Slow: " + std::string(100, 's') + "\r\n");
        for (const char c : request) {
            if (!slow.send(std::string(1, c)))
                break;
            // This wait also sets the pace: with no answer it lasts the full second, and then the
            // next byte goes out.
            slowResponse = slow.response(1s);
            if (!slowResponse.empty())
                break;
        }
        refused = slow.closedWithin(5s);
    });
    // Ends at 9 s, ahead of the time bound, and leaves the rest to the join. The checks in this
    // loop are EXPECT and not ASSERT on purpose of the thread: an early return would destroy it
    // while joinable, and that terminates the whole program.
    while (!refused && std::chrono::steady_clock::now() - began < 9s) {
        HttpClient other(m_server.port());
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(other.send(Get("/metrics")));
        EXPECT_EQ(StatusOf(other.response(2s)), 200);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        std::this_thread::sleep_for(500ms);
    }
    // slowResponse is a plain string written by the other thread, so it may be read only after
    // this join.
    slowloris.join();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(StatusOf(slowResponse), 408) << slowResponse;
    EXPECT_TRUE(refused);
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 14s);
}

// Forms: a POST body reaches the handler whole, however it arrives, and the guard skips just
// its bytes before it looks for the next request.
TEST_F(HttpServerTest, APostedFormReachesItsHandlerWhole) {
    HttpClient client(m_server.port());
    // The %26 must arrive still encoded, as the handler is given the body's raw bytes and not
    // decoded form fields.
    ASSERT_TRUE(client.send(Post("/echo", "user=ann&pass=a%26b")));
    const std::string response = client.response(5s);
    EXPECT_EQ(StatusOf(response), 200) << response;
    EXPECT_NE(BodyOf(response).find("method POST\n"), std::string::npos) << response;
    EXPECT_TRUE(BodyOf(response).ends_with("\nbody user=ann&pass=a%26b")) << response;
}

TEST_F(HttpServerTest, AFormSentInPiecesWithPausesIsWhole) {
    HttpClient client(m_server.port());
    const std::string body = "user=ann&pass=" + std::string(40, 'p');
    const std::string request = Post("/echo", body);
    // The request is 163 bytes, sent in 24 pieces over about half a second. The head ends after
    // 109 bytes, so the 16th piece holds its last 4 bytes and the first 3 of the body, and the cut
    // between them falls inside one send.
    for (std::size_t at = 0; at < request.size(); at += 7) {
        ASSERT_TRUE(client.send(request.substr(at, 7)));
        std::this_thread::sleep_for(20ms);
    }
    const std::string response = client.response(5s);
    EXPECT_EQ(StatusOf(response), 200) << response;
    EXPECT_TRUE(BodyOf(response).ends_with("\nbody " + body)) << response;
}

// A body that looks like a request is a body all the same.
TEST_F(HttpServerTest, PipelinedPostsAreEachAnsweredInOrder) {
    HttpClient client(m_server.port());
    // The second body is itself a complete GET for /nope. If the server looked for a request
    // inside it, a 404 would turn up among the answers and shift those behind it.
    ASSERT_TRUE(client.send(Post("/echo", "first=1") + Post("/echo", Get("/nope")) +
                            Post("/echo", "third=3") + Get("/metrics?n=4")));
    EXPECT_TRUE(BodyOf(client.response(5s)).ends_with("\nbody first=1"));
    EXPECT_TRUE(BodyOf(client.response(5s)).ends_with("\nbody " + Get("/nope")));
    EXPECT_TRUE(BodyOf(client.response(5s)).ends_with("\nbody third=3"));
    EXPECT_EQ(BodyOf(client.response(5s)), "up 1\nquery n=4\n");
}

TEST_F(HttpServerTest, RequestHeadersAndThePeerReachTheHandler) {
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.send(Get("/echo", "X-Test:  Hello, World \r\nx-TEST: second\r\n"
                                         "Cookie: s=1\r\n")));
    const std::string body = BodyOf(client.response(5s));
    // The value has lost its outer blanks but kept its comma and inner space. The lookup gives the
    // first of the two x-test headers, while the list keeps both, in lower case and in the order
    // sent.
    EXPECT_EQ(body, "method GET\npeer 127.0.0.1\nx-test Hello, World\n"
                    "names host,x-test,x-test,cookie,\nbody ");
}

// Replies whose headers the handlers below give; /reply?N answers with the Nth.
struct ReplyHeaders {
    const char* name;
    HttpHeaders headers;
    // The handler always answers 200, so 500 here means that the server refused to send the reply
    // with these headers.
    int status;
    std::vector<std::string> lines; // each a whole line of the response head
};

const std::vector<ReplyHeaders>& ReplyHeaderRows() {
    // Built on first use, so it is ready both when the tests are registered before main and when a
    // server thread asks for a row; the references stay valid from then on. In NulInValue the
    // literal is split so that the 2 is not read as part of the \0 escape, and the length of 3
    // keeps the string from ending at the NUL.
    static const std::vector<ReplyHeaders> rows{
        {"SetCookieTwiceAndLocation",
         {{"Set-Cookie", "session=abc; HttpOnly; SameSite=Strict"},
          {"Set-Cookie", "theme=dark"},
          {"Location", "/portal"},
          {"Cache-Control", "no-store"}},
         200,
         {"Set-Cookie: session=abc; HttpOnly; SameSite=Strict", "Set-Cookie: theme=dark",
          "Location: /portal", "Cache-Control: no-store"}},
        {"CarriageReturnInValue", {{"Location", "/a\rSet-Cookie: evil=1"}}, 500, {}},
        {"LineFeedInValue", {{"Location", "/a\nSet-Cookie: evil=1"}}, 500, {}},
        {"CrLfInValue", {{"X-A", "1\r\n\r\n<script>"}}, 500, {}},
        {"NulInValue",
         {{"X-A", std::string("1\0"
                              "2",
                              3)}},
         500,
         {}},
        {"NameNotAToken", {{"Set-Cookie: evil", "1"}}, 500, {}},
        {"EmptyName", {{"", "1"}}, 500, {}},
        {"OwnContentLength", {{"content-length", "0"}}, 500, {}},
        {"OwnConnection", {{"Connection", "keep-alive"}}, 500, {}},
    };
    return rows;
}

// The parameter is a row's index, not the row, because it has to travel in the query to the
// handler, which looks up the same row on the server's thread.
class HttpReplyHeadersTest : public testing::TestWithParam<std::size_t> {
  protected:
    ServerThread m_server{HttpBounds{}, [](HttpServer& server) {
                              server.route("/reply", [](const HttpRequest& request) {
                                  std::size_t index = 0;
                                  std::from_chars(request.query.data(),
                                                  request.query.data() + request.query.size(),
                                                  index);
                                  const ReplyHeaders& row = ReplyHeaderRows().at(index);
                                  return HttpReply{200, "text/html", "<p>hi</p>", row.headers};
                              });
                          }};
};

TEST_P(HttpReplyHeadersTest, AreWrittenOrRefused) {
    const ReplyHeaders& row = ReplyHeaderRows().at(GetParam());
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.send(Get("/reply?" + std::to_string(GetParam()))));
    const std::string response = client.response(5s);
    EXPECT_EQ(StatusOf(response), row.status) << response;
    for (const std::string& line : row.lines)
        EXPECT_TRUE(HasLine(response, line)) << line << "\n" << response;
    // Several refused rows try to slip in a header containing this word. It may appear nowhere in
    // the response, not even in the text of the error.
    EXPECT_EQ(response.find("evil"), std::string::npos) << response;
    // The connection goes on, its responses framed as before.
    ASSERT_TRUE(client.send(Get("/metrics")));
    EXPECT_EQ(StatusOf(client.response(5s)), 200);
}

// The range and the names come from the table, so a new row there is run without a change here.
INSTANTIATE_TEST_SUITE_P(Replies, HttpReplyHeadersTest,
                         testing::Range(std::size_t{0}, ReplyHeaderRows().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(ReplyHeaderRows().at(info.param).name);
                         });

struct MethodCase {
    const char* name;
    std::string request;
    int status;
    std::string part; // of the response: its Allow line, or its body
};

// Adds an exact path and a longer prefix that takes only POST, both under /static/, so that more
// than one route fits the same path.
class HttpMethodTest : public testing::TestWithParam<MethodCase> {
  protected:
    ServerThread m_server{HttpBounds{}, [](HttpServer& server) {
                              server.route(HttpRoute{"/static/exact"}, [](const HttpRequest&) {
                                  return HttpReply{200, "text/plain", "exact", {}};
                              });
                              server.route(HttpRoute{"/static/deeper/", {"POST"}, true},
                                           [](const HttpRequest&) {
                                               return HttpReply{200, "text/plain", "deeper", {}};
                                           });
                          }};
};

TEST_P(HttpMethodTest, GetsItsStatus) {
    const MethodCase& row = GetParam();
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.send(row.request));
    const std::string response = client.response(5s);
    EXPECT_EQ(StatusOf(response), row.status) << response;
    EXPECT_NE(response.find(row.part), std::string::npos) << response;
}

// The route is chosen by path first and the method is judged afterwards: GET on /static/deeper/x
// gets 405 with Allow: POST, although the shorter /static/ would take a GET. UnderAPrefixAsSent
// expects %2F to reach the handler undecoded, since decoding it would add a path separator.
INSTANTIATE_TEST_SUITE_P(
    Routes, HttpMethodTest,
    testing::Values(
        MethodCase{"GetOnAGetAndPostRoute", Get("/echo"), 200, "Content-Type: text/plain"},
        MethodCase{"PostOnAGetAndPostRoute", Post("/echo", "a=1"), 200, "method POST"},
        MethodCase{"PutOnAGetAndPostRoute", "PUT /echo HTTP/1.1\r\n\r\n", 405,
                   "Allow: GET, POST\r\n"},
        MethodCase{"PostOnAGetRoute", Post("/metrics", "a=1"), 405, "Allow: GET\r\n"},
        MethodCase{"HeadOnAGetRoute", "HEAD /metrics HTTP/1.1\r\n\r\n", 405, "Allow: GET\r\n"},
        MethodCase{"PostOnAWorkerGetRoute", Post("/slow", "a=1"), 405, "Allow: GET\r\n"},
        MethodCase{"UnderAPrefixAsSent", Get("/static/css/a%2Fb.css?v=1"), 200,
                   "file /static/css/a%2Fb.css"},
        MethodCase{"ThePrefixItself", Get("/static/"), 200, "file /static/"},
        MethodCase{"ExactWinsOverPrefix", Get("/static/exact"), 200, "exact"},
        MethodCase{"LongerPrefixWins", Post("/static/deeper/x", ""), 200, "deeper"},
        MethodCase{"LongerPrefixWithItsMethods", Get("/static/deeper/x"), 405, "Allow: POST\r\n"},
        MethodCase{"ThePrefixWithoutItsSlash", Get("/static"), 404, "Not Found"}),
    [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// Slow handlers run on workers: others are served meanwhile, and each connection still gets
// its answers in the order of its requests.
TEST_F(HttpServerTest, ASlowHandlerDelaysNoOtherConnection) {
    HttpClient slow(m_server.port());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(slow.send(Get("/slow?1000")));
    // Gives the slow request time to reach its handler, so that the other client asks while it is
    // running.
    std::this_thread::sleep_for(100ms);
    HttpClient other(m_server.port());
    ASSERT_TRUE(other.send(Get("/metrics")));
    EXPECT_EQ(StatusOf(other.response(2s)), 200);
    // Measured from the slow request, whose handler sleeps for 1,000 ms, so an answer that had to
    // wait for it would miss this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_EQ(BodyOf(slow.response(5s)), "slept 1000\n");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1000ms);
}

TEST_F(HttpServerTest, PipelinedAnswersKeepTheirOrderBehindASlowOne) {
    HttpClient client(m_server.port());
    // The later answers could be ready long before the first, which takes 600 ms. Each must wait
    // for its place, and so must the 400 and the close that follows it.
    ASSERT_TRUE(client.send(Get("/slow?600") + Get("/metrics?n=2") + Get("/slow?10") +
                            Post("/echo", "n=4") + "BLAH\r\n\r\n"));
    EXPECT_EQ(BodyOf(client.response(5s)), "slept 600\n");
    EXPECT_EQ(BodyOf(client.response(5s)), "up 1\nquery n=2\n");
    EXPECT_EQ(BodyOf(client.response(5s)), "slept 10\n");
    EXPECT_TRUE(BodyOf(client.response(5s)).ends_with("\nbody n=4"));
    EXPECT_EQ(StatusOf(client.response(5s)), 400);
    EXPECT_TRUE(client.closedWithin(5s));
}

TEST_F(HttpServerTest, TheLastRequestOfAConnectionClosesItAfterASlowAnswer) {
    HttpClient client(m_server.port());
    // Connection: close makes the slow request the last one, so the /metrics behind it must not
    // keep the connection open.
    ASSERT_TRUE(client.send(Get("/slow?300", "Connection: close\r\n") + Get("/metrics")));
    const std::string response = client.response(5s);
    EXPECT_EQ(BodyOf(response), "slept 300\n");
    EXPECT_TRUE(HasLine(response, "Connection: close")) << response;
    EXPECT_TRUE(client.closedWithin(5s));
}

TEST_F(HttpServerTest, AClientGoneWhileItsHandlerRunsLeavesTheServerAnswering) {
    // Each client is destroyed at the end of its round, right after sending, so the handlers
    // finish with nobody left to answer.
    for (int client = 0; client < 6; ++client) {
        HttpClient gone(m_server.port());
        ASSERT_TRUE(gone.send(Get("/slow?300")));
    }
    HttpClient other(m_server.port());
    ASSERT_TRUE(other.send(Get("/metrics")));
    EXPECT_EQ(StatusOf(other.response(2s)), 200);
    // This one needs a worker too, so it is answered only if the abandoned requests have not used
    // the workers up.
    ASSERT_TRUE(other.send(Get("/slow?10")));
    EXPECT_EQ(BodyOf(other.response(5s)), "slept 10\n");
}

// The short request time keeps the timeout tests brief, and three connections are few enough for a
// test to fill.
HttpBounds ShortBounds() {
    HttpBounds bounds;
    bounds.requestTime = 500ms;
    bounds.maxConnections = 3;
    return bounds;
}

// Requests beyond the workers wait their turn, however long.
TEST(HttpWorkers, RequestsBeyondTheWorkersWaitTheirTurn) {
    HttpBounds bounds = ShortBounds();
    bounds.workerThreads = 1;
    ServerThread server(bounds);
    std::vector<std::unique_ptr<HttpClient>> clients;
    const auto asked = std::chrono::steady_clock::now();
    // With one worker the handlers run one after another, 3 x 400 = 1,200 ms in all. The last
    // request waits about 800 ms for its turn, longer than the 500 ms request time, and must still
    // be answered. Three clients are also exactly as many as ShortBounds() admits.
    for (int index = 0; index < 3; ++index) {
        clients.push_back(std::make_unique<HttpClient>(server.port()));
        ASSERT_TRUE(clients.back()->send(Get("/slow?400")));
    }
    for (const auto& client : clients)
        EXPECT_EQ(BodyOf(client->response(5s)), "slept 400\n");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1200ms);
}

// The client waits on the server, not the other way round: no 408 while a handler runs.
TEST(HttpWorkers, AHandlerLongerThanTheRequestTimeIsAnswered) {
    ServerThread server(ShortBounds());
    HttpClient client(server.port());
    // The handler takes 1,200 ms against a request time of 500 ms. The request after it shows that
    // the connection outlived the wait as well.
    ASSERT_TRUE(client.send(Get("/slow?1200")));
    EXPECT_EQ(BodyOf(client.response(5s)), "slept 1200\n");
    ASSERT_TRUE(client.send(Get("/metrics")));
    EXPECT_EQ(StatusOf(client.response(2s)), 200);
}

TEST(HttpWorkers, TheServerGoesWhileAHandlerRuns) {
    // Declared outside the block because the client must outlive the server to see its connection
    // close.
    std::unique_ptr<HttpClient> client;
    {
        ServerThread server(HttpBounds{});
        client = std::make_unique<HttpClient>(server.port());
        ASSERT_TRUE(client->send(Get("/slow?500") + Get("/slow?500")));
        // Lets the first handler start, so that the block ends and the server is destroyed while
        // it is still sleeping.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(client->closedWithin(2s));
}

class HttpShortBoundsTest : public testing::Test {
  protected:
    ServerThread m_server{ShortBounds()};
};

TEST_F(HttpShortBoundsTest, AnIdleKeptConnectionClosesQuietly) {
    HttpClient client(m_server.port());
    ASSERT_TRUE(client.send(Get("/metrics")));
    EXPECT_EQ(StatusOf(client.response(2s)), 200);
    const auto answered = std::chrono::steady_clock::now();
    // Empty, with no 408: the last request was answered and no byte of another has come, so there
    // is nothing to refuse. A connection that has never sent a request does get the 408.
    EXPECT_EQ(client.response(3s), "");
    EXPECT_TRUE(client.closedWithin(1s));
    // The client's clock starts only when the answer has arrived, a little after the server's, so
    // the limit is set below the full 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - answered, 400ms);
}

// Each response gives the next request the whole time again.
TEST_F(HttpShortBoundsTest, TheTimeStartsAgainAfterEachResponse) {
    HttpClient client(m_server.port());
    for (int request = 0; request < 4; ++request) {
        // Each pause is below the 500 ms bound, but two together are 600 ms, so a clock that ran
        // on from the connect would expire before the second request.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(client.send(Get("/metrics")));
        EXPECT_EQ(StatusOf(client.response(2s)), 200) << request;
    }
}

TEST_F(HttpShortBoundsTest, ABodyTrickledPastTheTimeGets408) {
    HttpClient client(m_server.port());
    const std::string request = Post("/echo", std::string(100, 'b'));
    // Sends the head complete and holds back the 100 bytes of the body, so the time runs out
    // inside the body.
    ASSERT_TRUE(client.send(request.substr(0, request.size() - 100)));
    const auto began = std::chrono::steady_clock::now();
    std::string response;
    for (int sent = 0; sent < 100 && response.empty(); ++sent) {
        // The result is ignored because the server may already have closed. At about 100 ms a byte
        // the body would take 10 s, so the 500 ms bound strikes after roughly five bytes.
        client.send("b");
        response = client.response(100ms);
    }
    EXPECT_EQ(StatusOf(response), 408) << response;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    EXPECT_TRUE(client.closedWithin(3s));
}

// The client only connects, so the time must run from the connection itself and not from a first
// byte.
TEST_F(HttpShortBoundsTest, AConnectionThatNeverSendsGets408) {
    HttpClient client(m_server.port());
    EXPECT_EQ(StatusOf(client.response(3s)), 408);
    EXPECT_TRUE(client.closedWithin(1s));
}

TEST_F(HttpShortBoundsTest, ConnectionsBeyondTheBoundGet503UntilOneCloses) {
    std::vector<std::unique_ptr<HttpClient>> open;
    for (int index = 0; index < 3; ++index) {
        open.push_back(std::make_unique<HttpClient>(m_server.port()));
        // An unfinished request keeps its connection open and so occupies one of the three places.
        ASSERT_TRUE(open.back()->send("GET /metr"));
    }
    HttpClient refused(m_server.port());
    // The refused client has sent nothing: the 503 must come on connecting, without waiting for a
    // request.
    const std::string response = refused.response(2s);
    EXPECT_EQ(StatusOf(response), 503) << response;
    EXPECT_TRUE(refused.closedWithin(2s));

    open.front().reset();
    std::string served;
    // The server notices the closed connection in its own time, so early attempts may still be
    // refused. For the same reason the result of send is ignored, and only the final status
    // counts.
    for (int attempt = 0; attempt < 20 && StatusOf(served) != 200; ++attempt) {
        HttpClient next(m_server.port());
        next.send(Get("/metrics"));
        served = next.response(2s);
    }
    EXPECT_EQ(StatusOf(served), 200) << served;
}

// Host names are not looked up, so even localhost is refused, and the reason quotes the address
// given. No event loop is needed here, as only the result of listen() is checked.
TEST(HttpServerListen, RefusesAnAddressThatIsNoIp) {
    HttpServer server(HttpBounds{});
    const HttpResult result = server.listen("localhost", 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "listen: not an IP address: 'localhost'");
}

TEST(HttpServerListen, RefusesAPortInUse) {
    HttpServer first(HttpBounds{});
    ASSERT_TRUE(first.listen("127.0.0.1", 0).ok);
    HttpServer second(HttpBounds{});
    // The system chose the first server's port, and that server stays in scope, so the port is
    // certain to be taken.
    const HttpResult result = second.listen("127.0.0.1", first.port());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.starts_with("cannot listen on 127.0.0.1 port ")) << result.reason;
}

} // namespace

// Has its own main because Qt needs an application object before any event loop runs, including
// those in the server threads. It never calls exec(): ServerThread brings its own loop, and the
// application object lives until all tests are done.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
