#include "explorer/server.h"

#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/flight.h"
#include "common/methods.h"
#include "common/quoted_text.h"
#include "explorer/api.h"
#include "explorer/etag.h"
#include "explorer/flights.h"
#include "explorer/host_check.h"
#include "explorer/shared_answers.h"
#include "explorer/web_files.h"
#include "frontend/number_text.h"

namespace {

// Set in the threads that only answer "busy": a connection that found the
// queue full is read there and answered 503.
thread_local bool answering_busy = false;

// A fixed pool of threads with a bounded queue of connections. A
// connection that finds the queue full goes to a small second pool that
// answers it 503 at once; past that queue too, it is answered on the
// accepting thread itself, bounded by the read timeout.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t threads, std::size_t room) : room_(room) {
        for (std::size_t k = 0; k < threads; ++k)
            workers_.emplace_back([this] { work(jobs_, job_ready_, false); });
        for (std::size_t k = 0; k < 2; ++k) workers_.emplace_back([this] { work(busy_, busy_ready_, true); });
    }

    void enqueue(std::function<void()> fn) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (jobs_.size() < room_) {
                jobs_.push_back(std::move(fn));
                job_ready_.notify_one();
                return;
            }
            if (busy_.size() < room_) {
                busy_.push_back(std::move(fn));
                busy_ready_.notify_one();
                return;
            }
        }
        answering_busy = true;
        fn();
        answering_busy = false;
    }

    void shutdown() override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        job_ready_.notify_all();
        busy_ready_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

private:
    // Each queue has its own condition, so that a job's notice wakes a
    // thread that takes jobs of its kind.
    void work(std::deque<std::function<void()>>& queue, std::condition_variable& ready, bool busy) {
        answering_busy = busy;
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready.wait(lock, [&] { return !queue.empty() || shutdown_; });
                if (queue.empty()) return;  // shut down, and nothing left
                fn = std::move(queue.front());
                queue.pop_front();
            }
            fn();
        }
    }

    std::size_t room_;
    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> jobs_, busy_;
    bool shutdown_ = false;
    std::mutex mutex_;
    std::condition_variable job_ready_, busy_ready_;
};

// The request's own query, parsed here (the HTTP library's would drop a
// repeat and read a value with a second "=" as its last part). Answers 400
// and returns false where it is no query.
bool take_query(const httplib::Request& req, httplib::Response& res, QueryParameters& query);

void answer(httplib::Response& res, const Answer& a) {
    res.status = a.status;
    res.set_content(a.body, a.content_type);
}

void json_error(httplib::Response& res, int status, const std::string& message) {
    answer(res, error_answer(status, message));
}

// The answers of /api and /files may be kept by any cache: a day, and
// revalidated by their ETag after. The page itself is revalidated at
// every load, so that a new version is seen at once.
const char* const answer_caching = "public, max-age=86400";
const char* const page_caching = "no-cache";

void set_only_header(httplib::Response& res, const char* name, const std::string& value) {
    res.headers.erase(name);
    res.set_header(name, value);
}

void set_caching(httplib::Response& res, const std::string& etag, const char* caching) {
    set_only_header(res, "ETag", etag);
    set_only_header(res, "Cache-Control", caching);
}

// A request whose If-None-Match names the answer's ETag is answered 304,
// before any work.
bool answered_not_modified(const httplib::Request& req, httplib::Response& res, const std::string& etag,
                           const char* caching) {
    if (!etag_matches(req.get_header_value("If-None-Match"), etag)) return false;
    res.status = 304;
    set_caching(res, etag, caching);
    return true;
}

// A whole answer carries its ETag and may be kept; a refusal is kept by
// nobody.
void mark_cacheable(httplib::Response& res, const std::string& etag, const char* caching) {
    if (res.status == 200) set_caching(res, etag, caching);
}

bool take_query(const httplib::Request& req, httplib::Response& res, QueryParameters& query) {
    const std::size_t mark = req.target.find('?');
    const std::string wrong =
        query_from_text(mark == std::string::npos ? "" : req.target.substr(mark + 1), query);
    if (wrong.empty()) return true;
    json_error(res, 400, wrong);
    return false;
}

}  // namespace

struct ExplorerServer::Impl {
    ServerOptions options;
    httplib::Server server;
    int exponent_digits = exponent_digits_from_environment();
    // The figures' answers, shared by requests for one job: 32 MB of the
    // latest (a typical job's flights are about 100 kB).
    SharedAnswers shared{std::size_t{32} << 20};
};

ExplorerServer::ExplorerServer(const ServerOptions& options) : impl_(new Impl{options, {}}) {
    httplib::Server& s = impl_->server;
    const std::size_t threads =
        options.threads != 0
            ? options.threads
            : std::max<std::size_t>(64, std::size_t{4} * std::thread::hardware_concurrency());
    const std::size_t room = options.queued;
    s.new_task_queue = [threads, room] { return new BoundedPool(threads, room); };
    s.set_read_timeout(options.read_timeout_seconds, 0);
    s.set_write_timeout(options.write_timeout_seconds, 0);
    s.set_keep_alive_timeout(options.read_timeout_seconds);
    s.set_keep_alive_max_count(100);
    s.set_payload_max_length(4096);  // the API takes no body
    // The listening socket (whose options the connections inherit): an
    // address in use is refused, never shared (no SO_REUSEPORT, which would
    // let a second server take half the requests), though one left in
    // TIME_WAIT by a server just stopped is taken again; and no answer
    // waits on Nagle's algorithm for the client's delayed ACK (44 ms a
    // request on a kept-alive connection).
    s.set_socket_options([](int socket) {
        const int yes = 1;
        (void)::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // only faster to restart
    });
    s.set_tcp_nodelay(true);
    s.set_default_headers({
        {"Content-Security-Policy",
         "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src "
         "'self'; "
         "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (answering_busy) {
            res.set_header("Connection", "close");
            res.set_header("Retry-After", "1");
            json_error(res, 503, "the server is busy; try again in a moment");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page that a foreign name leads here (DNS rebinding) must not
        // read the answers: only the names this server goes by are served.
        if (!req.has_header("Host")) {
            if (req.version != "HTTP/1.0") {
                json_error(res, 400, "a request without a Host header");
                return httplib::Server::HandlerResponse::Handled;
            }
        } else if (!host_allowed(req.get_header_value("Host"), impl_->options.allowed_hosts)) {
            json_error(res, 421,
                       "this server does not answer to the name " +
                           ::quoted(host_name_of(req.get_header_value("Host"))) +
                           "; start it with --allow-host NAME to let it");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            json_error(res, 405, "only GET and HEAD are served");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The decoded path: ".." there, from "%2e%2e" too, names nothing
        // of ours.
        if (req.path.find("..") != std::string::npos) {
            json_error(res, 400, "a path with \"..\" is refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (const WebFile& file : web_files()) {
        const std::string etag = answer_etag(file.path, {}, 0);
        s.Get(file.path, [&file, etag](const httplib::Request& req, httplib::Response& res) {
            if (answered_not_modified(req, res, etag, page_caching)) return;
            res.status = 200;
            res.set_content(std::string(file.content, file.size), file.content_type);
            mark_cacheable(res, etag, page_caching);
        });
    }
    // The figures' answers: the query parsed, a 304 where the client has
    // the answer, else the answer shared with every request for the job.
    const auto figures = [this](const char* path, Answer (*compute)(const QueryParameters&, int),
                                const char* attachment) {
        impl_->server.Get(path,
                          [this, compute, attachment](const httplib::Request& req, httplib::Response& res) {
                              QueryParameters query;
                              if (!take_query(req, res, query)) return;
                              const int digits = impl_->exponent_digits;
                              const std::string etag = answer_etag(req.path, query, digits);
                              if (answered_not_modified(req, res, etag, answer_caching)) return;
                              answer(res, impl_->shared.get(etag, [&] { return compute(query, digits); }));
                              mark_cacheable(res, etag, answer_caching);
                              if (res.status == 200 && attachment != nullptr)
                                  res.set_header("Content-Disposition",
                                                 std::string("attachment; filename=\"") + attachment + "\"");
                          });
    };
    figures("/api/flights", flights_answer, nullptr);
    figures(
        "/api/study", [](const QueryParameters& query, int) { return study_answer(query); }, nullptr);
    figures(
        "/files/study.csv", [](const QueryParameters& query, int) { return study_csv_answer(query); },
        "study.csv");
    s.Get(R"(/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::size_t k = method_of_file(req.matches[1]);
        if (k >= method_count) {
            json_error(res, 404, "no such file: the files are the program's four");
            return;
        }
        QueryParameters query;
        if (!take_query(req, res, query)) return;
        Parameters p{};
        const std::string wrong = job_from(query, p);
        if (!wrong.empty()) {
            json_error(res, 400, wrong);
            return;
        }
        const std::string etag = answer_etag(req.path, query, impl_->exponent_digits);
        if (answered_not_modified(req, res, etag, answer_caching)) return;
        const int digits = impl_->exponent_digits;
        res.set_header("Content-Disposition",
                       std::string("attachment; filename=\"") + methods[k].file + "\"");
        // Written as it is computed, a block at a time: constant memory
        // whatever the flight's length, and the whole file, cut only where
        // the program cuts its own; a client that leaves ends it. A range
        // is not served: the whole file, 200, as HTTP allows (the library
        // would call the whole file 206).
        res.status = 200;
        mark_cacheable(res, etag, answer_caching);
        res.set_chunked_content_provider(
            "text/plain; charset=utf-8", [p, k, digits](std::size_t, httplib::DataSink& sink) {
                const bool whole = stream_file(p, k, digits, max_points_per_run,
                                               [&sink](const char* text, std::size_t length) {
                                                   return sink.is_writable() && sink.write(text, length);
                                               });
                if (whole) sink.done();
                return whole;
            });
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* what = res.status == 404   ? "no such page"
                           : res.status == 414 ? "the address is too long"
                           : res.status == 413 ? "the request is too large"
                                               : "a request this server cannot read";
        json_error(res, res.status, what);
    });
}

ExplorerServer::~ExplorerServer() { delete impl_; }

namespace {

// cpp-httplib 0.11 listens with a backlog of 5 connections: a burst of
// clients past that has its connections refused for a second (the SYN
// retried), so every burst of more than five costs a second. The
// listening socket is found (ours, listening, on our port) and given the
// system's largest backlog; listen() again on it does just that.
void widen_backlog(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t length = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) continue;
        sockaddr_storage address{};
        socklen_t address_length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_length) != 0) continue;
        const int bound =
            address.ss_family == AF_INET    ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
            : address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                            : -1;
        if (bound == port)
            (void)::listen(fd, SOMAXCONN);  // on failure the small backlog stays: slower, not wrong
    }
}

}  // namespace

int ExplorerServer::bind(std::string& error) {
    httplib::Server& s = impl_->server;
    // An address that is none, or a name that leads nowhere, is said as
    // such (the bind below would leave no reason of its own).
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(impl_->options.bind.c_str(), nullptr, &hints, &found);
    if (resolved != 0) {
        error = resolved == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(resolved);
        return -1;
    }
    ::freeaddrinfo(found);
    errno = 0;
    const int port =
        impl_->options.port == 0
            ? s.bind_to_any_port(impl_->options.bind)
            : (s.bind_to_port(impl_->options.bind, impl_->options.port) ? impl_->options.port : -1);
    if (port < 0) {
        error = std::strerror(errno != 0 ? errno : EADDRINUSE);
    } else {
        widen_backlog(port);
    }
    return port;
}

bool ExplorerServer::serve() { return impl_->server.listen_after_bind(); }

void ExplorerServer::stop() { impl_->server.stop(); }
