// The explorer's connections, on a bare socket: idle and slow clients
// cost the others nothing, heads over their limits get their status,
// pipelined requests are answered in order, a half-closed client is
// answered, a kept-alive connection answers without waiting, a client that
// leaves is told to the handler at once, and stop() ends it all quickly.
// Every deadline is passed by moving the service's clock by hand
// (ServiceClock::advance), never by waiting for it.
#include "explorer/http_service.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "explorer/service_clock.h"
#include "raw_http.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;  // the handler's own work takes real time
using std::chrono::milliseconds;

// Moves the service's clock on: every deadline it passes, passes now.
void advance(milliseconds d) { ServiceClock::advance(d); }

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

// A body of three blocks that holds back the second until released.
class HeldSource : public HttpBodySource {
public:
    void next(std::function<void(std::string_view block, bool ok)> deliver) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (given_ == 1 && !released_) {
            held_ = std::move(deliver);
            return;
        }
        const int k = given_++;
        lock.unlock();
        deliver(k < 3 ? std::string_view(blocks_[k]) : std::string_view(), true);
    }
    bool holding() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<bool>(held_);
    }
    void release() {
        std::function<void(std::string_view, bool)> deliver;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
            deliver.swap(held_);
            ++given_;
        }
        if (deliver) deliver(blocks_[1], true);
    }
    static std::string whole() { return "first block\nsecond block\nthird block\n"; }

private:
    const std::string blocks_[3] = {"first block\n", "second block\n", "third block\n"};
    std::mutex mutex_;
    std::function<void(std::string_view, bool)> held_;
    int given_ = 0;
    bool released_ = false;
};

// A service on a free port with short limits: "/hello" answers at once,
// "/later?ms=N" from another thread after N ms (or when its client
// leaves, which it records).
class Service : public testing::Test {
protected:
    void SetUp() override {
        advance(milliseconds(0));  // the clock moved by hand from the start
        limits.idle = idle_limit;
        limits.request_head = head_limit;
        limits.write = std::chrono::milliseconds(1000);
        service = std::make_unique<HttpService>(
            [this](const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) { handle(req, reply); },
            limits, 2);
        std::string error;
        port = service->listen("127.0.0.1", 0, error);
        ASSERT_GT(port, 0) << error;
        runner = std::thread([this] {
            service->run();
            ran_out = true;
        });
    }

    void TearDown() override {
        service->stop();
        advance(milliseconds(2000));  // past every moment a connection is given
        runner.join();
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::thread& t : later) t.join();
    }

    void handle(const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) {
        const std::string target(req.target());
        if (target == "/big") return reply->send(text_answer(std::string(std::size_t{64} << 20, 'b')));
        if (target == "/wait") {  // answered when the test says
            const std::lock_guard<std::mutex> lock(mutex);
            waiting = reply;
            return;
        }
        if (target == "/held") {
            HttpAnswer a;
            a.headers.emplace_back("Content-Type", "text/plain");
            held = std::make_shared<HeldSource>();
            a.source = held;
            return reply->send(std::move(a));
        }
        if (target.rfind("/later", 0) != 0) return reply->send(text_answer("hello " + target));
        ++later_started;
        auto gone = std::make_shared<std::atomic<bool>>(false);
        reply->on_leave([this, gone] {
            *gone = true;
            ++leaves;
        });
        const auto until = Clock::now() + std::chrono::milliseconds(std::stoi(parameter(target, "ms")));
        const std::lock_guard<std::mutex> lock(mutex);
        later.emplace_back([this, reply, gone, until, target] {
            while (!*gone && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!*gone) ++later_answered;
            reply->send(text_answer("later " + target));
        });
    }

    milliseconds idle_limit{1000};
    milliseconds head_limit{2000};
    HttpLimits limits;
    std::unique_ptr<HttpService> service;
    int port = 0;
    std::thread runner;
    std::mutex mutex;
    std::vector<std::thread> later;
    std::atomic<int> leaves{0};
    std::atomic<int> later_started{0};   // "/later" requests the handler has begun
    std::atomic<int> later_answered{0};  // and answered, its client still there
    std::atomic<bool> ran_out{false};    // run() returned
    std::shared_ptr<HeldSource> held;    // the body of "/held"
    std::shared_ptr<HttpReply> waiting;  // the reply "/wait" holds
    std::shared_ptr<HttpReply> waiting_reply() {
        const std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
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
    // With the clock standing, no deadline passes: every one is answered
    // while all the held stay open.
    for (int k = 0; k < 50; ++k) {
        raw_http::Connection c(port);
        ASSERT_TRUE(c.send(raw_http::get("/hello?" + std::to_string(k))));
        const raw_http::Got got = c.answer(std::chrono::seconds(5));
        ASSERT_EQ(got.status, 200) << k;
        EXPECT_EQ(got.body, "hello /hello?" + std::to_string(k));
    }
    std::size_t open = 0;
    for (raw_http::Connection& c : idle) open += c.closed_by_server(milliseconds(0)) ? 0 : 1;
    EXPECT_EQ(open, held) << "a held connection was dropped before its deadline";
    // Each is dropped at its limit: idle after 1 s, half a request after
    // 2 s from its first byte, and not before. Those to be closed are
    // waited for, 5 s in all; then those to stay are looked at.
    const std::size_t half = (held + 9) / 10;
    const auto closed = [&](bool half_requests, bool wait) {
        const auto until = Clock::now() + std::chrono::seconds(5);
        std::size_t n = 0;
        for (std::size_t k = 0; k < held; ++k) {
            if ((k % 10 == 0) != half_requests) continue;
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            n += idle[k].closed_by_server(wait ? std::max(left, milliseconds(0)) : milliseconds(0)) ? 1 : 0;
        }
        return n;
    };
    advance(milliseconds(1001));
    EXPECT_EQ(closed(false, true), held - half) << "idle past 1 s, each dropped";
    EXPECT_EQ(closed(true, false), 0U) << "half a request, 1 s after its first byte, dropped";
    advance(milliseconds(1500));
    EXPECT_EQ(closed(true, true), half) << "half a request past 2 s, each dropped";
}

// A client that sends its head a byte at a time is dropped when the head's
// deadline passes, however steadily it sends.
TEST_F(Service, ATricklingHeadIsDroppedAtItsDeadline) {
    raw_http::Connection c(port);
    const std::string head = "GET /hello HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(100, 'a');
    // A byte, then a tenth of a second on the service's clock, and again.
    int moved = 0;
    bool dropped = false;
    for (const char byte : head) {
        if (!c.send(std::string(1, byte)) || c.closed_by_server(milliseconds(20))) {
            dropped = true;
            break;
        }
        advance(milliseconds(100));
        moved += 100;
    }
    ASSERT_TRUE(dropped);
    // The head's deadline is 2 s from its first byte (which the server
    // reads a moment after it is sent, perhaps a step of the clock later).
    EXPECT_GE(moved, 2000) << "dropped before the head's deadline";
    EXPECT_LE(moved, 2400) << "kept past the head's deadline";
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
        // A chunk's lines end in CRLF: a bare LF is refused, never waited past.
        {"ABareLineFeedAfterAChunkSize",
         "POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n", 400},
        {"ABareLineFeedAfterTheLastChunk",
         "POST /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\n\n", 400},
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

// A connection waiting for its handler's answer has no deadline: however
// long the answer takes (here, past every limit on the service's clock),
// a client that waits for it, kept alive or half-closed, gets it.
TEST_F(Service, AnAnswerIsWaitedForPastEveryDeadline) {
    for (const bool half_closed : {false, true}) {
        waiting.reset();
        raw_http::Connection c(port);
        ASSERT_TRUE(c.send(raw_http::get("/wait")));
        if (half_closed) {
            c.half_close();
            // Its interim 102, which says the server looks at it, has come.
            ASSERT_TRUE(test_support::wait_until([&] {
                char peek[8];
                return recv(c.fd(), peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT) > 0;
            }));
        }
        ASSERT_TRUE(test_support::wait_until([&] { return waiting_reply() != nullptr; }));
        advance(milliseconds(20000));
        EXPECT_FALSE(c.closed_by_server(milliseconds(50))) << (half_closed ? "half-closed" : "kept alive");
        waiting_reply()->send(text_answer("at last"));
        const raw_http::Got got = c.answer(std::chrono::seconds(5));
        EXPECT_EQ(got.status, 200) << (half_closed ? "half-closed" : "kept alive");
        EXPECT_EQ(got.body, "at last");
    }
}

// The server's end of the connection whose client end is `client`: the
// service runs in this process, so its socket is one of its descriptors.
int server_end_of(int client) {
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (getsockname(client, reinterpret_cast<sockaddr*>(&mine), &length) != 0) return -1;
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_in peer{};
        socklen_t peer_length = sizeof peer;
        if (fd == client || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) continue;
        if (peer.sin_family == AF_INET && peer.sin_port == mine.sin_port &&
            peer.sin_addr.s_addr == mine.sin_addr.s_addr)
            return fd;
    }
    return -1;
}

// No answer on a kept-alive connection waits for the client's delayed
// acknowledgement (Nagle's algorithm, about 40 ms a request): the server's
// end of every connection is TCP_NODELAY.
TEST_F(Service, AKeptAliveConnectionAnswersAtOnce) {
    raw_http::Connection c(port);
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(c.send(raw_http::get("/hello")));
        ASSERT_EQ(c.answer(std::chrono::seconds(5)).status, 200) << k;
    }
    const int server_end = server_end_of(c.fd());
    ASSERT_GE(server_end, 0) << "the server's end of the connection is not found";
    int no_delay = 0;
    socklen_t length = sizeof no_delay;
    ASSERT_EQ(getsockopt(server_end, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
    EXPECT_NE(no_delay, 0) << "Nagle's algorithm would hold each answer's second write";
}

// A client that closes, or resets, its connection while its answer is
// made is told to the handler within moments.
TEST_F(Service, AClientThatLeavesIsToldAtOnce) {
    for (const bool reset : {false, true}) {
        const int before = leaves;
        const int started = later_started;
        const int answered_before = later_answered;
        raw_http::Connection c(port);
        ASSERT_TRUE(c.send(raw_http::get("/later?ms=5000")));
        ASSERT_TRUE(test_support::wait_until([&] { return later_started > started; }));
        if (reset) {
            const linger abort{1, 0};
            setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        // Told while its handler still works (it would answer after 5 s),
        // the service's clock standing.
        c.close();
        (void)test_support::wait_until([&] { return leaves != before; }, std::chrono::seconds(3));
        EXPECT_EQ(leaves, before + 1) << (reset ? "reset" : "closed");
        EXPECT_EQ(later_answered, answered_before) << (reset ? "reset" : "closed");
    }
}

// A deadline shorter than the one the connection waited for before: a
// closing connection's second, after an idle limit of five.
class ServiceWithLongWaits : public Service {
protected:
    ServiceWithLongWaits() {
        idle_limit = milliseconds(5000);
        head_limit = milliseconds(5000);
    }
};

TEST_F(ServiceWithLongWaits, AShorterDeadlineAfterALongerOneIsKept) {
    raw_http::Connection c(port);
    ASSERT_TRUE(c.send("GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(c.answer().status, 200);
    // The client keeps its side open; the server reads on for a second
    // from its end of the answer, then lets the connection go. (The
    // second move is for a server that took its second after the first.)
    ASSERT_TRUE(c.closed_by_server(milliseconds(1000))) << "no end of the answer";
    bool gone = false;
    for (int moves = 0; moves < 2 && !gone; ++moves) {
        advance(milliseconds(1100));
        gone = test_support::wait_until([&] { return service->connections() == 0; }, milliseconds(300));
    }
    EXPECT_TRUE(gone) << "the closing connection waited for the idle limit";
}

// A client that reads nothing of a long answer holds nothing: the write's
// deadline drops it.
TEST_F(Service, AClientThatReadsNothingIsDroppedAtTheWritesDeadline) {
    raw_http::Connection c(port);
    const int small = 4096;
    setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(c.send(raw_http::get("/big")));
    ASSERT_TRUE(test_support::wait_until([&] { return service->connections() != 0; }));
    // It reads nothing: a tenth of a second at a time on the service's
    // clock, the server lets it go once its write has waited 1 s.
    int moved = 0;
    while (moved < 5000 &&
           !test_support::wait_until([&] { return service->connections() == 0; }, milliseconds(20))) {
        advance(milliseconds(100));
        moved += 100;
    }
    EXPECT_EQ(service->connections(), 0U);
    EXPECT_GE(moved, 1000) << "dropped before the write's deadline";
    EXPECT_LE(moved, 3000) << "kept long past the write's deadline";
}

// stop() closes idle connections at once, gives one mid-answer its
// moment (0.7 s), and then run() returns.
TEST_F(Service, StopEndsAfterTheMomentGivenToAnAnswer) {
    std::vector<raw_http::Connection> open;
    for (int k = 0; k < 5; ++k) {
        open.emplace_back(port);
        open.back().send(raw_http::get("/hello"));
        ASSERT_EQ(open.back().answer().status, 200);
    }
    raw_http::Connection waiting(port);
    waiting.send(raw_http::get("/later?ms=60000"));
    ASSERT_TRUE(test_support::wait_until([&] { return later_started > 0; }));
    service->stop();
    for (raw_http::Connection& c : open) EXPECT_TRUE(c.closed_by_server(std::chrono::seconds(5)));
    // The clock standing, the answer's moment lasts.
    EXPECT_FALSE(waiting.closed_by_server(milliseconds(50))) << "the answer was given no moment";
    EXPECT_FALSE(ran_out);
    advance(milliseconds(600));
    EXPECT_FALSE(waiting.closed_by_server(milliseconds(50))) << "the answer's moment was under 0.7 s";
    int moved = 600;
    while (moved < 3000 && !test_support::wait_until([&] { return ran_out.load(); }, milliseconds(20))) {
        advance(milliseconds(100));
        moved += 100;
    }
    EXPECT_TRUE(ran_out) << "run() still serving after " << moved << " ms";
    EXPECT_LE(moved, 1000);
    EXPECT_TRUE(waiting.closed_by_server(std::chrono::seconds(5)));
    runner.join();
    runner = std::thread([] {});  // for TearDown
}

// A body made as it is sent goes on in the moment stop() gives answers
// under way: it comes whole, its last chunk too.
TEST_F(Service, StopLetsADownloadUnderWayFinish) {
    raw_http::Connection c(port);
    ASSERT_TRUE(c.send(raw_http::get("/held")));
    ASSERT_TRUE(test_support::wait_until([&] { return held && held->holding(); }));
    service->stop();
    held->release();
    const raw_http::Got got = c.answer(std::chrono::seconds(5));
    EXPECT_EQ(got.status, 200) << "the download was cut at the stop";
    EXPECT_EQ(got.body, HeldSource::whole());
}

}  // namespace
