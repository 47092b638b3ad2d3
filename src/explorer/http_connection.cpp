#include "explorer/http_connection.h"

#include <poll.h>

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <optional>
#include <vector>

#include "explorer/http_head.h"
#include "explorer/service_clock.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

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

}  // namespace

// One connection: read a request, hand it over, write its answer, and
// again while the client keeps it alive. All of it runs on the one thread
// of the connection's context.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, HttpConnections& shared)
        : socket_(std::move(socket)), deadline_(socket_.get_executor()), shared_(shared) {}

    void start() {
        error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);  // no answer waits for the client's ACK
        socket_.non_blocking(true, ignored);               // a download's tries never block
        const tcp::endpoint peer = socket_.remote_endpoint(ignored);
        if (!ignored) client_ = peer.address().to_string();
        {
            const std::lock_guard<std::mutex> lock(shared_.mutex);
            shared_.open[this] = weak_from_this();
        }
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->read_next(); });
    }

    ~HttpConnection();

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

    // From the reply, on any thread: at once when it is the connection's
    // own (an answer at hand, given while the request is handled).
    void deliver(HttpAnswer answer) {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this(), a = std::move(answer)]() mutable {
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
        const bool bodiless = head_ || a.status == 304 || a.status < 200;
        form_head(head_text_, a, {version_, head_, keep_alive_, bodiless});
        writing_ = true;
        arm(shared_.limits.write);
        if (a.source && !bodiless) {
            source_ = a.source;
            asio::async_write(socket_, asio::buffer(head_text_),
                              [self = shared_from_this()](error_code ec, std::size_t) {
                                  self->disarm();
                                  if (ec) return self->close_now();
                                  self->next_block();
                              });
            return;
        }
        if (bodiless) a.body = {};
        // The head and the body in one write.
        const std::array<asio::const_buffer, 2> whole{asio::buffer(head_text_),
                                                      asio::buffer(a.body.data(), a.body.size())};
        asio::async_write(
            socket_, whole,
            [self = shared_from_this(), owner = std::move(a.body_owner)](error_code ec, std::size_t) {
                self->disarm();
                if (ec) return self->close_now();
                self->written();
            });
    }

    // A made body: each block asked for once the one before is sent. The
    // block to come holds the connection; a client gone is seen as the
    // block is written.
    void next_block() {
        const CpuBudget::Charge asking(source_->budget());  // a worker woken for it
        const asio::any_io_executor executor = socket_.get_executor();
        source_->next([self = shared_from_this(), executor](std::string_view block, bool ok) {
            asio::post(executor, [self, block, ok] { self->on_block(block, ok); });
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
        chunk_.emplace(asio::const_buffer(block.data(), block.size()));
        chunk_sent_ = 0;
        send_chunk();
    }

    // The chunk written as the socket takes it, each try here under the
    // download's budget: the kernel's copying of a long download, more
    // than its making, is its cost too.
    void send_chunk() {
        if (closed_) return;
        error_code ec;
        std::size_t n = 0;
        {
            const CpuBudget::Charge sending(source_ ? source_->budget() : nullptr);
            beast::buffers_suffix<Chunk> rest(*chunk_);
            rest.consume(chunk_sent_);
            n = socket_.write_some(rest, ec);
        }
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code e) {
                if (e) return self->close_now();
                self->send_chunk();
            });
            return;
        }
        if (ec) return close_now();
        chunk_sent_ += n;
        if (chunk_sent_ < beast::buffer_bytes(*chunk_)) return send_chunk();
        disarm();
        next_block();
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
        deadline_.cancel();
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
    // for its handler's answer or a download's next block has none. The
    // timer is set again only for a deadline before the one it waits for;
    // a wake-up before the deadline waits on, one after a disarm ends
    // nothing, so that a request costs no change of the timer.
    void arm(ServiceClock::duration limit) {
        deadline_at_ = ServiceClock::now() + limit;
        if (deadline_waiting_ && deadline_.expiry() <= deadline_at_) return;
        wait_for_deadline();
    }
    void disarm() { deadline_at_ = ServiceClock::time_point::max(); }

    void wait_for_deadline() {
        const unsigned wait = ++deadline_wait_;
        deadline_waiting_ = true;
        deadline_.expires_at(deadline_at_);
        deadline_.async_wait([me = weak_from_this(), wait](error_code ec) {
            const std::shared_ptr<HttpConnection> self = me.lock();
            if (!self || wait != self->deadline_wait_) return;  // set again since
            self->deadline_waiting_ = false;
            if (ec || self->closed_ || self->deadline_at_ == ServiceClock::time_point::max()) return;
            if (ServiceClock::now() >= self->deadline_at_) return self->close_now();
            self->wait_for_deadline();
        });
    }

    tcp::socket socket_;
    ServiceTimer deadline_;
    ServiceClock::time_point deadline_at_ = ServiceClock::time_point::max();
    unsigned deadline_wait_ = 0;
    bool deadline_waiting_ = false;
    error_code ignored_;
    HttpConnections& shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    std::shared_ptr<Reply> reply_;
    std::optional<HttpAnswer> held_;
    std::shared_ptr<HttpBodySource> source_;
    std::optional<asio::steady_timer> timer_;
    std::string head_text_;  // the answer's head being written
    using Chunk = http::chunk_body<asio::const_buffer>;
    std::optional<Chunk> chunk_;  // a download's chunk being written
    std::size_t chunk_sent_ = 0;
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

namespace {

// A request's answer to come. It holds its connection until the answer is
// given or the client goes: nothing else may be pending on the connection
// then (a client that sent its last request and shut its sending half).
class Reply : public HttpReply {
public:
    Reply(std::shared_ptr<HttpConnection> session, std::string client)
        : session_(std::move(session)), client_(std::move(client)) {}

    const std::string& client() const override { return client_; }

    void send(HttpAnswer answer) override {
        std::shared_ptr<HttpConnection> session;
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
        std::shared_ptr<HttpConnection> session;  // let go outside the lock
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
    std::shared_ptr<HttpConnection> session_;
    const std::string client_;
    std::mutex mutex_;
    std::function<void()> left_;
    bool gone_ = false;
};

}  // namespace

void HttpConnection::on_request(error_code ec) {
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
HttpConnection::~HttpConnection() {
    if (reply_) reply_->gone();
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.open.erase(this);
}

void HttpConnection::client_left() {
    if (const std::shared_ptr<Reply> reply = std::move(reply_)) {
        waiting_ = false;
        reply->gone();
    }
    close_now();
}

void start_connection(tcp::socket socket, HttpConnections& shared) {
    std::make_shared<HttpConnection>(std::move(socket), shared)->start();
}

void stop_connections(HttpConnections& shared, bool now) {
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        for (const auto& [key, connection] : shared.open) {
            if (auto c = connection.lock()) open.push_back(std::move(c));
        }
    }
    for (const auto& c : open) c->stop(now);
}
