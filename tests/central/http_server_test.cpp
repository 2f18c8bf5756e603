#include "platform/http_server.h"
#include "tests/support/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace valdex;
using namespace valdex::test;
using namespace std::chrono_literals;

// The server on 127.0.0.1 and a free port, on an event loop in a thread of its own, so the
// test's blocking clients can talk to it. It serves /metrics.
class ServerThread final {
  public:
    explicit ServerThread(HttpBounds bounds) {
        std::promise<int> listening;
        auto port = listening.get_future();
        m_thread = std::thread([this, bounds, &listening] {
            QEventLoop loop;
            HttpServer server(bounds);
            server.route("/metrics", [](const HttpRequest& request) {
                return HttpReply{200, "text/plain", "up 1\nquery " + request.query + "\n"};
            });
            const HttpResult listened = server.listen("127.0.0.1", 0);
            m_loop = &loop;
            listening.set_value(listened.ok ? server.port() : 0);
            loop.exec();
        });
        m_port = port.get();
    }

    ~ServerThread() {
        QMetaObject::invokeMethod(m_loop.load(), "quit", Qt::QueuedConnection);
        m_thread.join();
    }

    int port() const { return m_port; }

  private:
    std::thread m_thread;
    std::atomic<QEventLoop*> m_loop = nullptr;
    int m_port = 0;
};

std::string Get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

class HttpServerTest : public testing::Test {
  protected:
    ServerThread m_server{HttpBounds{}};
};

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
    std::string bytes;
    int status;
    bool closes;
};

class HttpBadInputTest : public testing::TestWithParam<BadInput> {
  protected:
    ServerThread m_server{HttpBounds{}};
};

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

std::string HugeHeaders() {
    std::string headers;
    for (int index = 0; headers.size() < 1024 * 1024; ++index)
        headers += "X-Filler-" + std::to_string(index) + ": " + std::string(100, 'x') + "\r\n";
    return Get("/metrics", headers);
}

// A head just at the bound passes; one byte more does not.
std::string HeadOfSize(std::size_t size) {
    const std::string start = "GET /metrics HTTP/1.1\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    return start + std::string(size - start.size() - end.size(), 'p') + end;
}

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
        BadInput{"PostWithBody", "POST /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 413,
                 true},
        BadInput{"ChunkedBody",
                 "POST /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
                 "\r\n",
                 413, true},
        BadInput{"GetWithBody", Get("/metrics", "Content-Length: 3\r\n") + "abc", 413, true},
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
    ASSERT_TRUE(client.send(Get("/metrics?n=1") + Get("/nope") + Get("/metrics?n=2") +
                            "BLAH\r\n\r\n" + Get("/metrics?n=3")));
    const std::string first = client.response(5s);
    EXPECT_EQ(BodyOf(first), "up 1\nquery n=1\n");
    EXPECT_EQ(StatusOf(client.response(5s)), 404);
    EXPECT_EQ(BodyOf(client.response(5s)), "up 1\nquery n=2\n");
    EXPECT_EQ(StatusOf(client.response(5s)), 400);
    EXPECT_TRUE(client.closedWithin(5s));
}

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
        const std::string request = Get("/metrics", "X-Slow: " + std::string(100, 's') + "\r\n");
        for (const char c : request) {
            if (!slow.send(std::string(1, c)))
                break;
            slowResponse = slow.response(1s);
            if (!slowResponse.empty())
                break;
        }
        refused = slow.closedWithin(5s);
    });
    while (!refused && std::chrono::steady_clock::now() - began < 9s) {
        HttpClient other(m_server.port());
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(other.send(Get("/metrics")));
        EXPECT_EQ(StatusOf(other.response(2s)), 200);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        std::this_thread::sleep_for(500ms);
    }
    slowloris.join();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(StatusOf(slowResponse), 408) << slowResponse;
    EXPECT_TRUE(refused);
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 14s);
}

HttpBounds ShortBounds() {
    HttpBounds bounds;
    bounds.requestTime = 500ms;
    bounds.maxConnections = 3;
    return bounds;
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
    EXPECT_EQ(client.response(3s), "");
    EXPECT_TRUE(client.closedWithin(1s));
    EXPECT_GE(std::chrono::steady_clock::now() - answered, 400ms);
}

// Each response gives the next request the whole time again.
TEST_F(HttpShortBoundsTest, TheTimeStartsAgainAfterEachResponse) {
    HttpClient client(m_server.port());
    for (int request = 0; request < 4; ++request) {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(client.send(Get("/metrics")));
        EXPECT_EQ(StatusOf(client.response(2s)), 200) << request;
    }
}

TEST_F(HttpShortBoundsTest, AConnectionThatNeverSendsGets408) {
    HttpClient client(m_server.port());
    EXPECT_EQ(StatusOf(client.response(3s)), 408);
    EXPECT_TRUE(client.closedWithin(1s));
}

TEST_F(HttpShortBoundsTest, ConnectionsBeyondTheBoundGet503UntilOneCloses) {
    std::vector<std::unique_ptr<HttpClient>> open;
    for (int index = 0; index < 3; ++index) {
        open.push_back(std::make_unique<HttpClient>(m_server.port()));
        ASSERT_TRUE(open.back()->send("GET /metr"));
    }
    HttpClient refused(m_server.port());
    const std::string response = refused.response(2s);
    EXPECT_EQ(StatusOf(response), 503) << response;
    EXPECT_TRUE(refused.closedWithin(2s));

    open.front().reset();
    std::string served;
    for (int attempt = 0; attempt < 20 && StatusOf(served) != 200; ++attempt) {
        HttpClient next(m_server.port());
        next.send(Get("/metrics"));
        served = next.response(2s);
    }
    EXPECT_EQ(StatusOf(served), 200) << served;
}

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
    const HttpResult result = second.listen("127.0.0.1", first.port());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.starts_with("cannot listen on 127.0.0.1 port ")) << result.reason;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
