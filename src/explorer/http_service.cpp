#include "explorer/http_service.h"

#include <poll.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <map>
#include <mutex>
#include <thread>

#include "explorer/service_clock.h"
#include "system/threads.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

class Session;

// What the service shares with its connections.
struct Shared {
    HttpHandler handler;
    HttpLimits limits;
    std::function<void(HttpAnswer&)> finish_refusal;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<const Session*, std::weak_ptr<Session>> sessions;
};

const char* reason_of(int status) {
    const auto known = http::obsolete_reason(static_cast<http::status>(status));
    return known.empty() ? "" : known.data();
}

// An answer the connection makes itself: a request it cannot read, or one
// over a limit. Its body is JSON in the API's form.
HttpAnswer refusal(int status, const std::string& message) {
    auto body = std::make_shared<std::string>("{\"error\":\"" + message + "\"}");
    HttpAnswer a;
    a.status = status;
    a.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    a.body = *body;
    a.body_owner = body;
    a.close = true;
    return a;
}

class Reply;

// One connection: read a request, hand it over, write its answer, and
// again while the client keeps it alive. All of it runs on the
// connection's strand.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared& shared)
        : socket_(std::move(socket)), deadline_(socket_.get_executor()), shared_(shared) {}

    void start() {
        error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);  // no answer waits for the client's ACK
        const tcp::endpoint peer = socket_.remote_endpoint(ignored);
        if (!ignored) client_ = peer.address().to_string();
        {
            const std::lock_guard<std::mutex> lock(shared_.mutex);
            shared_.sessions[this] = weak_from_this();
        }
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->read_next(); });
    }

    ~Session();

    // The server stops: an idle connection closes now, one mid-answer
    // after it, or now too where `now`.
    void stop(bool now) {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this(), now] {
            self->stopping_ = true;
            // A download goes on in the moment the server gives answers
            // under way; an idle connection ends now.
            if (now || self->reading_) self->close_now();
        });
    }

    // From the reply, on any thread.
    void deliver(HttpAnswer answer) {
        asio::post(socket_.get_executor(), [self = shared_from_this(), a = std::move(answer)]() mutable {
            self->answer(std::move(a));
        });
    }

private:
    void read_next() {
        if (closed_) return;
        if (stopping_ || peer_done_ || !keep_alive_) {
            close_gracefully();
            return;
        }
        reading_ = true;
        if (buffer_.size() != 0) {
            read_request();
            return;
        }
        // Kept alive: the next request must begin within the idle limit.
        arm(shared_.limits.idle);
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    self->disarm();
                                    if (ec) {
                                        self->close_now();
                                        return;
                                    }
                                    self->buffer_.commit(n);
                                    self->read_request();
                                });
    }

    void read_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.head_bytes));
        parser_->body_limit(shared_.limits.body_bytes);
        // The whole head within its deadline, however slowly it comes.
        arm(shared_.limits.request_head);
        read_more();
    }

    // The request a piece at a time, fed to the parser by hand, so that a
    // chunked body's framing is looked at as it comes: the parser takes
    // each whole line of it and leaves in the buffer only a line whose end
    // it waits for, so a line feed there is one without its carriage
    // return, which RFC 9112 (7.1) does not allow and the parser would wait
    // past until the deadline.
    void read_more() {
        if (parse_buffered()) return;
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    if (ec) return self->on_request(ec);
                                    self->buffer_.commit(n);
                                    self->read_more();
                                });
    }

    // Gives the parser what the buffer holds; true when the request is
    // whole or refused (and so handled), false when more is to be read.
    bool parse_buffered() {
        error_code ec;
        while (buffer_.size() != 0 && !parser_->is_done()) {
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more || (!ec && used == 0)) break;
            if (ec) {
                on_request(ec);
                return true;
            }
        }
        if (parser_->is_done()) {
            on_request({});
            return true;
        }
        const auto waiting = buffer_.data();
        if (parser_->is_header_done() && parser_->chunked() &&
            std::memchr(waiting.data(), '\n', waiting.size()) != nullptr) {
            disarm();
            reading_ = false;
            refuse(400, "a chunk's line ends in a line feed without a carriage return");
            return true;
        }
        return false;
    }

    void on_request(error_code ec);

    // While the answer is made, the connection is read on: a client that
    // leaves is seen at once, and pipelined requests wait in the buffer.
    void watch() {
        if (!waiting_ || watching_ || peer_done_ || closed_ || buffer_.size() >= shared_.limits.waiting_bytes)
            return;
        watching_ = true;
        disarm();
        socket_.async_read_some(
            buffer_.prepare(4096),
            [self = shared_from_this()](error_code ec, std::size_t n) { self->on_watch(ec, n); });
    }

    void on_watch(error_code ec, std::size_t n) {
        watching_ = false;
        if (closed_) return;
        if (!ec) {
            buffer_.commit(n);
        } else if (ec == asio::error::eof) {
            // Done sending: a half-close, which is still answered, or a
            // close. The two look alike until something is sent.
            peer_done_ = true;
            if (waiting_) probe_peer();
        } else if (ec != asio::error::operation_aborted) {
            return client_left();
        }
        if (waiting_) {
            watch();
        } else if (!writing_) {
            after_answer();
        }
    }

    // A client gone sends a reset when it is sent anything: an HTTP/1.1
    // client may be sent an interim 102 at any time, so one is sent, and
    // the connection looked at until the answer comes.
    void probe_peer() {
        if (version_ < 11 || probed_) return;
        probed_ = true;
        static const char processing[] = "HTTP/1.1 102 Processing\r\n\r\n";
        writing_ = true;
        arm(shared_.limits.write);
        asio::async_write(socket_, asio::buffer(processing, sizeof processing - 1),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              self->disarm();
                              self->writing_ = false;
                              if (ec) return self->client_left();
                              if (self->held_) {
                                  HttpAnswer a = std::move(*self->held_);
                                  self->held_.reset();
                                  self->answer(std::move(a));
                              }
                          });
        look_at_peer();
    }

    void look_at_peer() {
        if (!waiting_ || closed_) return;
        pollfd fd{socket_.native_handle(), 0, 0};
        if (::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLERR | POLLHUP)) != 0) return client_left();
        if (!timer_) timer_.emplace(socket_.get_executor());
        timer_->expires_after(std::chrono::milliseconds(20));
        timer_->async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->look_at_peer();
        });
    }

    void client_left();

    void refuse(int status, const std::string& message) {
        keep_alive_ = false;
        waiting_ = true;
        HttpAnswer a = refusal(status, message);
        if (shared_.finish_refusal) shared_.finish_refusal(a);
        answer(std::move(a));
    }

    void answer(HttpAnswer a) {
        if (closed_ || !waiting_) return;
        if (writing_) {  // the interim answer is on its way
            held_ = std::move(a);
            return;
        }
        waiting_ = false;
        reply_.reset();
        if (a.close || stopping_) keep_alive_ = false;
        auto head = std::make_shared<http::response<http::empty_body>>();
        head->version(version_ == 10 ? 10 : 11);
        head->result(static_cast<unsigned>(a.status));
        head->reason(reason_of(a.status));
        for (const auto& [name, value] : a.headers) head->insert(name, value);
        const bool bodiless = head_ || a.status == 304 || a.status < 200;
        // A HEAD says the length its GET would send, where it is known: given,
        // or the body at hand.
        const bool body_length_said =
            !bodiless || (head_ && !a.body.empty() && a.status >= 200 && a.status != 304);
        if (a.source && (head_ || !bodiless)) {
            head->chunked(true);  // a HEAD says what the GET would
        } else if (head_ && a.head_length) {
            head->content_length(*a.head_length);
        } else if (body_length_said) {
            head->content_length(a.body.size());
        }
        head->keep_alive(keep_alive_);
        if (version_ == 10 && !keep_alive_) head->erase(http::field::connection);
        writing_ = true;
        auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
        arm(shared_.limits.write);
        http::async_write_header(socket_, *serializer,
                                 [self = shared_from_this(), head, serializer, a = std::move(a), bodiless](
                                     error_code ec, std::size_t) {
                                     self->disarm();
                                     if (ec) return self->close_now();
                                     if (bodiless) return self->written();
                                     if (a.source) {
                                         self->source_ = a.source;
                                         return self->next_block();
                                     }
                                     self->arm(self->shared_.limits.write);
                                     asio::async_write(
                                         self->socket_, asio::buffer(a.body.data(), a.body.size()),
                                         [self, owner = a.body_owner](error_code e, std::size_t) {
                                             self->disarm();
                                             if (e) return self->close_now();
                                             self->written();
                                         });
                                 });
    }

    // A made body: each block asked for once the one before is sent.
    void next_block() {
        const std::weak_ptr<Session> me = weak_from_this();
        const asio::any_io_executor executor = socket_.get_executor();
        source_->next([me, executor](std::string_view block, bool ok) {
            asio::post(executor, [me, block, ok] {
                if (const auto self = me.lock()) self->on_block(block, ok);
            });
        });
    }

    void on_block(std::string_view block, bool ok) {
        if (closed_ || !source_) return;
        if (!ok) return close_now();  // cut: the chunks end without their last
        arm(shared_.limits.write);
        if (block.empty()) {
            source_.reset();
            asio::async_write(socket_, http::make_chunk_last(),
                              [self = shared_from_this()](error_code ec, std::size_t) {
                                  self->disarm();
                                  if (ec) return self->close_now();
                                  self->written();
                              });
            return;
        }
        asio::async_write(socket_, http::make_chunk(asio::buffer(block.data(), block.size())),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              self->disarm();
                              if (ec) return self->close_now();
                              self->next_block();
                          });
    }

    void written() {
        writing_ = false;
        if (watching_) {
            socket_.cancel(ignored_);  // its end brings after_answer()
            return;
        }
        after_answer();
    }

    void after_answer() {
        if (keep_alive_ && !stopping_ && !peer_done_) return read_next();
        close_gracefully();
    }

    // Our side done: the client reads the whole answer before it sees the
    // end, and what it still sends is read and dropped for a moment, so
    // that no reset destroys the answer in flight.
    void close_gracefully() {
        if (closed_) return;
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        arm(std::chrono::seconds(1));
        drain();
    }

    void drain() {
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    if (ec) return self->close_now();
                                    self->buffer_.clear();
                                    self->drain();
                                });
    }

    void close_now() {
        if (closed_) return;
        closed_ = true;
        if (timer_) timer_->cancel();
        disarm();
        source_.reset();
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        if (reply_) client_left();
    }

    // The deadline of what the connection waits for now (the next request,
    // a request's head, a write, the drain): when it passes, the
    // connection ends. It covers the one operation under way, put away as
    // that ends (the drain's covers all its reads): a connection waiting
    // for its handler's answer or a download's next block has none. A
    // deadline armed again or put away leaves the old one's wake-up, seen
    // by its number, without effect.
    void arm(ServiceClock::duration limit) {
        const unsigned armed = ++armed_;
        deadline_.expires_after(limit);
        deadline_.async_wait([me = weak_from_this(), armed](error_code ec) {
            const std::shared_ptr<Session> self = me.lock();
            if (!ec && self && armed == self->armed_) self->close_now();
        });
    }
    void disarm() {
        ++armed_;
        deadline_.cancel();
    }

    tcp::socket socket_;
    ServiceTimer deadline_;
    unsigned armed_ = 0;
    error_code ignored_;
    Shared& shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    std::shared_ptr<Reply> reply_;
    std::optional<HttpAnswer> held_;
    std::shared_ptr<HttpBodySource> source_;
    std::optional<asio::steady_timer> timer_;
    unsigned version_ = 11;
    bool keep_alive_ = true;
    bool head_ = false;
    bool reading_ = false;   // waiting for a request
    bool waiting_ = false;   // for the handler's answer
    bool watching_ = false;  // a read is out while the answer is made
    bool writing_ = false;
    bool peer_done_ = false;  // the client sends no more
    std::string client_;      // its address
    bool probed_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};

// A request's answer to come. It holds its connection until the answer is
// given or the client goes: nothing else may be pending on the connection
// then (a client that sent its last request and shut its sending half).
class Reply : public HttpReply {
public:
    Reply(std::shared_ptr<Session> session, std::string client)
        : session_(std::move(session)), client_(std::move(client)) {}

    const std::string& client() const override { return client_; }

    void send(HttpAnswer answer) override {
        std::shared_ptr<Session> session;
        std::function<void()> left;  // answered: nobody is to be told of a leave
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            session.swap(session_);
            left.swap(left_);
        }
        if (session) session->deliver(std::move(answer));
    }

    void on_leave(std::function<void()> left) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!gone_) {
                left_ = std::move(left);
                return;
            }
        }
        left();  // gone already
    }

    // The client went (on the session's strand).
    void gone() {
        std::function<void()> left;
        std::shared_ptr<Session> session;  // let go outside the lock
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (gone_) return;
            gone_ = true;
            left.swap(left_);
            session = std::move(session_);
        }
        if (left) left();
    }

private:
    std::shared_ptr<Session> session_;
    const std::string client_;
    std::mutex mutex_;
    std::function<void()> left_;
    bool gone_ = false;
};

void Session::on_request(error_code ec) {
    disarm();
    reading_ = false;
    if (closed_) return;
    if (ec) {
        const bool unreadable = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                                ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (ec == http::error::header_limit) return refuse(431, "the request's head is too large");
        if (ec == http::error::body_limit) return refuse(413, "the request is too large");
        if (unreadable) return refuse(400, "a request this server cannot read");
        return close_now();  // gone, or too slow
    }
    request_ = parser_->release();
    parser_.reset();
    keep_alive_ = request_.keep_alive();
    head_ = request_.method() == http::verb::head;
    version_ = request_.version();
    if (request_.target().size() > shared_.limits.target_bytes) return refuse(414, "the address is too long");
    if (static_cast<std::size_t>(std::distance(request_.begin(), request_.end())) >
        shared_.limits.header_fields)
        return refuse(431, "the request has too many header fields");
    // Only chunked, alone, frames a body here: with another coding, or with
    // chunked among others, the body's length is unknown (RFC 9112, 6.3),
    // and what follows the head could be read as a request of its own.
    if (request_.count(http::field::transfer_encoding) > 1 ||
        (request_.find(http::field::transfer_encoding) != request_.end() &&
         !beast::iequals(request_[http::field::transfer_encoding], "chunked")))
        return refuse(501, "only the chunked transfer coding, alone, is understood");
    waiting_ = true;
    reply_ = std::make_shared<Reply>(shared_from_this(), client_);
    const std::shared_ptr<HttpReply> reply = reply_;
    shared_.handler(request_, reply);
    watch();
}

// Gone with the service, or closed: a handler still at work is told.
Session::~Session() {
    if (reply_) reply_->gone();
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.sessions.erase(this);
}

void Session::client_left() {
    if (const std::shared_ptr<Reply> reply = std::move(reply_)) {
        waiting_ = false;
        reply->gone();
    }
    close_now();
}

}  // namespace

struct HttpService::Impl {
    // Before the context: the connections its handlers hold use it as they go.
    Shared shared;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::steady_timer> retry;
    std::size_t threads = 1;

    // Tells every connection the service stops (`now`: closed at once).
    void stop_sessions(bool now) {
        std::vector<std::shared_ptr<Session>> open;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            for (const auto& [key, session] : shared.sessions) {
                if (auto s = session.lock()) open.push_back(std::move(s));
            }
        }
        for (const auto& s : open) s->stop(now);
    }

    // Ends the service once no connection is left; at `deadline` those
    // left are closed, and a moment after it ends regardless.
    void end_by(ServiceClock::time_point deadline, bool closed) {
        bool none = false;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            none = shared.sessions.empty();
        }
        const bool past = ServiceClock::now() >= deadline;
        if (none || (past && closed)) {
            io.stop();
            return;
        }
        if (past) {
            stop_sessions(true);
            deadline += std::chrono::milliseconds(100);
            closed = true;
        }
        // A look every 10 ms (of real time) for the last connection gone.
        auto wait = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(10));
        wait->async_wait([this, wait, deadline, closed](error_code) { end_by(deadline, closed); });
    }

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
            if (shared.stopping) return;
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors or memory: wait a moment rather than
                // spin, the waiting clients kept in the backlog.
                if (!retry) retry.emplace(io);
                retry->expires_after(std::chrono::milliseconds(100));
                retry->async_wait([this](error_code e) {
                    if (!e) accept();
                });
                return;
            }
            bool room = false;
            {
                const std::lock_guard<std::mutex> lock(shared.mutex);
                room = shared.sessions.size() < shared.limits.connections;
            }
            if (room) std::make_shared<Session>(std::move(socket), shared)->start();
            accept();
        });
    }
};

HttpService::HttpService(HttpHandler handler, const HttpLimits& limits, std::size_t threads,
                         std::function<void(HttpAnswer&)> finish_refusal)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared.handler = std::move(handler);
    impl_->shared.limits = limits;
    impl_->shared.finish_refusal = std::move(finish_refusal);
    impl_->threads = threads == 0 ? 1 : threads;
}

HttpService::~HttpService() = default;

int HttpService::listen(const std::string& address, int port, std::string& error) {
    error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(address, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "no such address";
        return -1;
    }
    const tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor& a = impl_->acceptor;
    // An address in use is refused, never shared (no SO_REUSEPORT, which
    // would let a second server take half the requests), though one left
    // in TIME_WAIT by a server just stopped is taken again.
    if (!a.open(at.protocol(), ec) && !a.set_option(tcp::acceptor::reuse_address(true), ec) &&
        !a.bind(at, ec) && !a.listen(asio::socket_base::max_listen_connections, ec)) {
        return a.local_endpoint(ec).port();
    }
    error = ec.message();
    return -1;
}

namespace {

// Runs the connections' handlers until the service ends. A handler that
// throws (memory exhausted while one connection's answer is formed) costs
// that connection, never the server.
void run_handlers(asio::io_context& io) {
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

void HttpService::run() {
    impl_->accept();
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < impl_->threads; ++k) {
        try {
            others.push_back(start_thread([this] { run_handlers(impl_->io); }));
        } catch (const std::system_error&) {
            break;  // fewer threads: slower, not wrong
        }
    }
    run_handlers(impl_->io);
    for (std::thread& t : others) t.join();
}

void HttpService::stop() {
    Impl& impl = *impl_;
    if (impl.shared.stopping.exchange(true)) return;
    asio::post(impl.io, [&impl] {
        error_code ignored;
        impl.acceptor.close(ignored);
        if (impl.retry) impl.retry->cancel();
    });
    impl.stop_sessions(false);
    // Those mid-answer have a moment to finish; then everything ends.
    impl.end_by(ServiceClock::now() + std::chrono::milliseconds(700), false);
}

std::size_t HttpService::connections() const {
    const std::lock_guard<std::mutex> lock(impl_->shared.mutex);
    return impl_->shared.sessions.size();
}
