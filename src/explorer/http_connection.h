#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "explorer/http_service.h"

// One connection of the explorer's HTTP service (explorer/http_service.h
// says what a connection does): it reads a request, hands it to the
// handler, writes its answer, and again while the client keeps it alive,
// all on the one thread of its socket's context.
class HttpConnection;

// What the service shares with its connections.
struct HttpConnections {
    HttpHandler handler;
    HttpLimits limits;
    std::function<void(HttpAnswer&)> finish_refusal;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<const HttpConnection*, std::weak_ptr<HttpConnection>> open;
};

// A connection on `socket` begins, counted in `shared.open` while it lasts.
void start_connection(boost::asio::ip::tcp::socket socket, HttpConnections& shared);

// The service stops: every connection open is told; an idle one closes
// now, one mid-answer after it, or now too where `now`.
void stop_connections(HttpConnections& shared, bool now);
