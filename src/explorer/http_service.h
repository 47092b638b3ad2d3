#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/cpu_budget.h"

// The explorer's HTTP/1.1 connections, event-driven (Boost.Beast over
// Asio): a few threads carry every connection, so an idle or slow client
// costs its buffers and nothing else. This layer owns the connections and
// their limits: a deadline for a request's head and for each write, the
// sizes of a head and a body, the number of header fields, keep-alive with
// an idle limit, pipelined requests answered in order, a half-closed
// client still answered, and a client that leaves told to the handler at
// once, so that its work can stop. What to answer is the handler's.

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// A body made as it is sent (a download): next(deliver) is called for
// each block in turn, and calls deliver(block, ok) once, from any thread;
// an empty block ends the body, !ok cuts it (the client sees a broken
// answer, never a short one as whole). A block stays valid until next()
// is called again; nothing is called after the client leaves.
struct HttpBodySource {
    virtual ~HttpBodySource() = default;
    virtual void next(std::function<void(std::string_view block, bool ok)> deliver) = 0;
    // The budget that the sending of its blocks counts against too (the
    // kernel's copying of a long download costs more than its making);
    // none where nothing counts.
    virtual CpuBudget* budget() { return nullptr; }
};

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // beside Content-Length
    // The body (owned by `body_owner`); none for a 304 or a HEAD. A HEAD
    // answer gives the length its body would have where it is known.
    std::string_view body;
    std::shared_ptr<const void> body_owner;
    std::optional<std::size_t> head_length;
    // Or a body sent in chunks as it is made.
    std::shared_ptr<HttpBodySource> source;
    bool close = false;  // the connection ends after this answer
};

// One request's answer, given once from any thread. A handler that takes
// time is told when its client leaves (then nobody reads the answer).
class HttpReply {
public:
    virtual ~HttpReply() = default;
    virtual void send(HttpAnswer answer) = 0;
    // Called at most once, on a thread of the server, if the client goes
    // before its answer is sent; at once when it has gone already.
    virtual void on_leave(std::function<void()> left) = 0;
    // The address the request came from, as text ("127.0.0.1", "::1").
    virtual const std::string& client() const = 0;
};

using HttpHandler = std::function<void(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)>;

// The deadlines run on ServiceClock (explorer/service_clock.h): the steady
// clock, which a test moves by hand.
struct HttpLimits {
    std::chrono::milliseconds idle{5000};              // kept alive with no request begun
    std::chrono::milliseconds request_head{10000};     // from a request's first byte to its whole head
    std::chrono::milliseconds write{10000};            // each write of an answer
    std::size_t head_bytes = std::size_t{16} * 1024;   // the request line and the header fields
    std::size_t target_bytes = std::size_t{8} * 1024;  // the request line's target
    std::size_t header_fields = 100;
    std::size_t body_bytes = 4096;  // the API takes no body
    std::size_t connections = 20000;
    // Pipelined requests waiting while one is answered.
    std::size_t waiting_bytes = std::size_t{64} * 1024;
};

class HttpService {
public:
    // `finish_refusal` adds what every answer of the server carries (its
    // security headers, say) to the answers this layer makes itself: a
    // request it cannot read or one over a limit.
    HttpService(HttpHandler handler, const HttpLimits& limits, std::size_t threads,
                std::function<void(HttpAnswer&)> finish_refusal = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Listens on `address` (a literal or a name) and `port` (0: a free
    // one); the port, or -1 with `error` set to the reason.
    int listen(const std::string& address, int port, std::string& error);
    // Serves until stop().
    void run();
    // From any thread: no new connection; idle ones closed at once, those
    // mid-answer after it (handlers answer at once when their work stops);
    // run() returns within about a second.
    void stop();

    // The connections open now, for tests and the bench.
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
