// The explorer's connections, on a bare socket: idle and slow clients
// cost the others nothing, heads over their limits get their status,
// pipelined requests are answered in order, a half-closed client is
// answered, a kept-alive connection answers without waiting, a client that
// leaves is told to the handler at once, and stop() ends it all quickly.
#include "explorer/http_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string parameter(const std::string& target, const std::string& name) {
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

HttpAnswer text_answer(const std::string& text) {
    auto body = std::make_shared<std::string>(text);
    HttpAnswer a;
    a.headers.emplace_back("Content-Type", "text/plain");
    a.body = *body;
    a.body_owner = body;
    return a;
}

// A service on a free port with short limits: "/hello" answers at once,
// "/later?ms=N" from another thread after N ms (or when its client
// leaves, which it records).
class Service : public testing::Test {
protected:
    void SetUp() override {
        limits.idle = std::chrono::milliseconds(1000);
        limits.request_head = std::chrono::milliseconds(2000);
        limits.write = std::chrono::milliseconds(1000);
        service = std::make_unique<HttpService>(
            [this](const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) { handle(req, reply); },
            limits, 2);
        std::string error;
        port = service->listen("127.0.0.1", 0, error);
        ASSERT_GT(port, 0) << error;
        runner = std::thread([this] { service->run(); });
    }

    void TearDown() override {
        service->stop();
        runner.join();
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::thread& t : later) t.join();
    }

    void handle(const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) {
        const std::string target(req.target());
        if (target == "/big") return reply->send(text_answer(std::string(std::size_t{64} << 20, 'b')));
        if (target.rfind("/later", 0) != 0) return reply->send(text_answer("hello " + target));
        ++later_started;
        auto gone = std::make_shared<std::atomic<bool>>(false);
        reply->on_leave([this, gone] {
            *gone = true;
            left_at = Clock::now();
            ++leaves;
        });
        const auto until = Clock::now() + std::chrono::milliseconds(std::stoi(parameter(target, "ms")));
        const std::lock_guard<std::mutex> lock(mutex);
        later.emplace_back([reply, gone, until, target] {
            while (!*gone && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            reply->send(text_answer("later " + target));
        });
    }

    HttpLimits limits;
    std::unique_ptr<HttpService> service;
    int port = 0;
    std::thread runner;
    std::mutex mutex;
    std::vector<std::thread> later;
    std::atomic<int> leaves{0};
    std::atomic<int> later_started{0};  // "/later" requests the handler has begun
    std::atomic<Clock::time_point> left_at{};
};

// As many descriptors as the system lets this process have.
std::size_t most_descriptors() {
    rlimit limit{};
    (void)getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
    (void)getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

TEST_F(Service, IdleAndSlowClientsCostTheOthersNothing) {
    // Thousands held open (idle, or half a request sent) while others ask.
    const std::size_t held = std::min<std::size_t>(2000, (most_descriptors() - 100) / 2);
    std::vector<raw_http::Connection> idle;
    for (std::size_t k = 0; k < held; ++k) {
        idle.emplace_back(port);
        ASSERT_TRUE(idle.back().connected()) << k;
        if (k % 10 == 0) idle.back().send("GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    Clock::duration slowest{};
    for (int k = 0; k < 50; ++k) {
        raw_http::Connection c(port);
        const auto start = Clock::now();
        ASSERT_TRUE(c.send(raw_http::get("/hello?" + std::to_string(k))));
        const raw_http::Got got = c.answer(std::chrono::seconds(5));
        slowest = std::max(slowest, Clock::now() - start);
        ASSERT_EQ(got.status, 200) << k;
        EXPECT_EQ(got.body, "hello /hello?" + std::to_string(k));
    }
    EXPECT_LT(slowest, std::chrono::milliseconds(500))
        << "a request waited behind " << held << " idle connections";
    // Each is dropped within its limit: idle after 1 s, half a request
    // after 2 s from its first byte.
    std::size_t closed = 0;
    for (raw_http::Connection& c : idle)
        closed += c.closed_by_server(std::chrono::milliseconds(3500)) ? 1 : 0;
    EXPECT_EQ(closed, held);
}

// A client that sends its head a byte at a time is dropped when the head's
// deadline passes, however steadily it sends.
TEST_F(Service, ATricklingHeadIsDroppedAtItsDeadline) {
    raw_http::Connection c(port);
    const std::string head = "GET /hello HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(100, 'a');
    const auto start = Clock::now();
    bool dropped = false;
    for (const char byte : head) {
        if (!c.send(std::string(1, byte))) {
            dropped = true;
            break;
        }
        if (c.closed_by_server(std::chrono::milliseconds(100))) {
            dropped = true;
            break;
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(Service, HeadsPastTheirLimitsGetTheirStatus) {
    std::string many_fields, long_fields;
    for (int k = 0; k < 150; ++k) many_fields += "X-" + std::to_string(k) + ": 1\r\n";
    for (int k = 0; k < 3000; ++k) long_fields += "X-Flood: abcdefgh\r\n";
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"TooManyFields", "GET /hello HTTP/1.1\r\nHost: x\r\n" + many_fields + "\r\n", 431},
        {"AHeadTooLarge", "GET /hello HTTP/1.1\r\nHost: x\r\n" + long_fields + "\r\n", 431},
        {"ATargetTooLong", "GET /hello?" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"ABodyTooLarge",
         "POST /hello HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b'), 413},
        {"NoHttp", "HELLO THERE\r\n\r\n", 400},
        // Its body's length unknown: what follows, a request of its own
        // here, is never read.
        {"ChunkedNotLast",
         "POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n"
         "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n",
         501},
        {"AnotherCoding", "POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"ChunkedAfterAnother",
         "POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"ABrokenVersion", "GET /hello HTTP/9\r\nHost: x\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        raw_http::Connection connection(port);
        connection.send(c.request);
        const raw_http::Got got = connection.answer(std::chrono::seconds(5));
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.header("Content-Type"), "application/json") << c.name;
        EXPECT_TRUE(connection.closed_by_server(std::chrono::seconds(2))) << c.name;
    }
    raw_http::Connection after(port);
    after.send(raw_http::get("/hello"));
    EXPECT_EQ(after.answer().status, 200);
    // Chunked alone frames its body, and the connection goes on.
    after.send("POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n" +
               raw_http::get("/hello?n=2"));
    EXPECT_EQ(after.answer().status, 200);
    EXPECT_EQ(after.answer().body, "hello /hello?n=2");
}

TEST_F(Service, PipelinedRequestsAreAnsweredInOrder) {
    raw_http::Connection c(port);
    std::string all;
    // The slow ones first: each answer waits for those before it.
    for (int k = 0; k < 10; ++k)
        all +=
            raw_http::get(k % 2 == 0 ? "/later?ms=" + std::to_string(50 - 5 * k) + "&n=" + std::to_string(k)
                                     : "/hello?n=" + std::to_string(k));
    ASSERT_TRUE(c.send(all));
    for (int k = 0; k < 10; ++k) {
        const raw_http::Got got = c.answer(std::chrono::seconds(5));
        ASSERT_EQ(got.status, 200) << k;
        EXPECT_NE(got.body.find("n=" + std::to_string(k)), std::string::npos) << k << ": " << got.body;
    }
}

// A client that sends its request and then shuts its sending half (as
// `nc -N` does) is answered before the connection ends; a kept-alive
// request after it is never read.
TEST_F(Service, AHalfClosedClientIsStillAnswered) {
    for (const std::string& request : {raw_http::get("/hello"), raw_http::get("/later?ms=300"),
                                       std::string("GET /later?ms=300 HTTP/1.0\r\n\r\n")}) {
        const std::string target = request.substr(0, request.find("\r\n"));
        raw_http::Connection c(port);
        ASSERT_TRUE(c.send(request));
        c.half_close();
        const raw_http::Got got = c.answer(std::chrono::seconds(5));
        EXPECT_EQ(got.status, 200) << target;
        EXPECT_EQ(got.body.rfind("hello", 0) == 0 || got.body.rfind("later", 0) == 0, true) << got.body;
        EXPECT_TRUE(c.closed_by_server(std::chrono::seconds(2))) << target;
    }
    EXPECT_EQ(leaves, 0);
}

// No answer on a kept-alive connection waits for the client's delayed
// acknowledgement (Nagle's algorithm: about 40 ms a request).
TEST_F(Service, AKeptAliveConnectionAnswersAtOnce) {
    raw_http::Connection c(port);
    Clock::duration slowest{};
    for (int k = 0; k < 20; ++k) {
        const auto start = Clock::now();
        ASSERT_TRUE(c.send(raw_http::get("/hello")));
        ASSERT_EQ(c.answer(std::chrono::seconds(5)).status, 200) << k;
        if (k > 0) slowest = std::max(slowest, Clock::now() - start);
    }
    EXPECT_LT(slowest, std::chrono::milliseconds(30));
}

// A client that closes, or resets, its connection while its answer is
// made is told to the handler within moments.
TEST_F(Service, AClientThatLeavesIsToldAtOnce) {
    for (const bool reset : {false, true}) {
        const int before = leaves;
        const int started = later_started;
        raw_http::Connection c(port);
        ASSERT_TRUE(c.send(raw_http::get("/later?ms=5000")));
        ASSERT_TRUE(test_support::wait_until([&] { return later_started > started; }));
        if (reset) {
            const linger abort{1, 0};
            setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        const auto gone = Clock::now();
        c.close();
        (void)test_support::wait_until([&] { return leaves != before; }, std::chrono::seconds(3));
        EXPECT_EQ(leaves, before + 1) << (reset ? "reset" : "closed");
        EXPECT_LT(left_at.load() - gone, std::chrono::milliseconds(500)) << (reset ? "reset" : "closed");
    }
}

// A client that reads nothing of a long answer holds nothing: the write's
// deadline drops it.
TEST_F(Service, AClientThatReadsNothingIsDroppedAtTheWritesDeadline) {
    raw_http::Connection c(port);
    const int small = 4096;
    setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(c.send(raw_http::get("/big")));
    ASSERT_TRUE(test_support::wait_until([&] { return service->connections() != 0; }));
    // It reads nothing: within the deadline (and a moment) the server has
    // let it go.
    const auto start = Clock::now();
    (void)test_support::wait_until([&] { return service->connections() == 0; }, std::chrono::seconds(5));
    EXPECT_EQ(service->connections(), 0U);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(900));
}

// stop() closes idle connections at once, gives one mid-answer its
// moment, and run() returns within a second.
TEST_F(Service, StopEndsWithinASecond) {
    std::vector<raw_http::Connection> open;
    for (int k = 0; k < 5; ++k) {
        open.emplace_back(port);
        open.back().send(raw_http::get("/hello"));
        ASSERT_EQ(open.back().answer().status, 200);
    }
    raw_http::Connection waiting(port);
    waiting.send(raw_http::get("/later?ms=60000"));
    ASSERT_TRUE(test_support::wait_until([&] { return later_started > 0; }));
    const auto start = Clock::now();
    service->stop();
    runner.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1200));
    for (raw_http::Connection& c : open) EXPECT_TRUE(c.closed_by_server(std::chrono::milliseconds(100)));
    EXPECT_TRUE(waiting.closed_by_server(std::chrono::milliseconds(100)));
    runner = std::thread([] {});  // for TearDown
}

}  // namespace
