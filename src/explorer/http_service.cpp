#include "explorer/http_service.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "explorer/http_connection.h"
#include "explorer/service_clock.h"
#include "system/threads.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

struct HttpService::Impl {
    explicit Impl(std::size_t threads) : contexts(make_contexts(threads)) {
        std::transform(contexts.begin(), contexts.end(), std::back_inserter(busy),
                       [](const auto& c) { return asio::make_work_guard(*c); });
    }

    static std::vector<std::unique_ptr<asio::io_context>> make_contexts(std::size_t n) {
        std::vector<std::unique_ptr<asio::io_context>> made;
        for (std::size_t k = 0; k < n; ++k) made.push_back(std::make_unique<asio::io_context>(1));
        return made;
    }

    // Before the contexts: the connections their handlers hold use it as
    // they go.
    HttpConnections shared;
    // A context a thread, each connection on one of them, so that a
    // connection's work never waits for, wakes or locks another thread.
    // The first also runs the listener and the service's own timers.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
    asio::io_context& io = *contexts.front();
    tcp::acceptor acceptor{io};
    std::optional<asio::steady_timer> retry;
    std::size_t running = contexts.size();  // those with a thread
    std::size_t next_context = 0;

    void stop_contexts() {
        for (const auto& c : contexts) c->stop();
    }

    // Ends the service once no connection is left; at `deadline` those
    // left are closed, and a moment after it ends regardless.
    void end_by(ServiceClock::time_point deadline, bool closed) {
        bool none = false;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            none = shared.open.empty();
        }
        const bool past = ServiceClock::now() >= deadline;
        if (none || (past && closed)) {
            stop_contexts();
            return;
        }
        if (past) {
            stop_connections(shared, true);
            deadline += std::chrono::milliseconds(100);
            closed = true;
        }
        // A look every 10 ms (of real time) for the last connection gone.
        auto wait = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(10));
        wait->async_wait([this, wait, deadline, closed](error_code) { end_by(deadline, closed); });
    }

    void accept() {
        asio::io_context& context = *contexts[next_context];
        acceptor.async_accept(context, [this](error_code ec, tcp::socket socket) {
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
                room = shared.open.size() < shared.limits.connections;
            }
            if (room) {
                start_connection(std::move(socket), shared);
                next_context = (next_context + 1) % running;
            }
            accept();
        });
    }
};

HttpService::HttpService(HttpHandler handler, const HttpLimits& limits, std::size_t threads,
                         std::function<void(HttpAnswer&)> finish_refusal)
    : impl_(std::make_unique<Impl>(threads == 0 ? 1 : threads)) {
    impl_->shared.handler = std::move(handler);
    impl_->shared.limits = limits;
    impl_->shared.finish_refusal = std::move(finish_refusal);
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
    Impl& impl = *impl_;
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < impl.contexts.size(); ++k) {
        asio::io_context& context = *impl.contexts[k];
        try {
            others.push_back(start_thread([&context] { run_handlers(context); }));
        } catch (const std::system_error&) {
            // Fewer threads: slower, not wrong.
            impl.running = k;
            break;
        }
    }
    impl.accept();
    run_handlers(impl.io);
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
    stop_connections(impl.shared, false);
    // Those mid-answer have a moment to finish; then everything ends.
    impl.end_by(ServiceClock::now() + std::chrono::milliseconds(700), false);
}

std::size_t HttpService::connections() const {
    const std::lock_guard<std::mutex> lock(impl_->shared.mutex);
    return impl_->shared.open.size();
}
