#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "explorer/http_service.h"

// trajectory-explorer's HTTP server: the page, its script and style, the
// API (explorer/api.h) and the downloads. Connections are carried by a
// few threads (explorer/http_service.h), the computations by a pool of
// workers apart from them (explorer/compute_pool.h), one request's work
// within its budget and stopped when its client leaves. It writes no file
// and runs no shell.
struct ServerOptions {
    std::string bind = "127.0.0.1";
    int port = 8765;  // 0: a free one
    std::size_t connection_threads = 2;
    std::size_t workers = 0;     // 0: one a CPU it may run on (usable_cpus)
    std::size_t queued = 1024;   // computations waiting for a worker; past it, 503
    double max_cpu_seconds = 2;  // of CPU time one answer's computation may take; past it, 422
    // Downloads under way at once, each holding two blocks of 32 KiB and a
    // socket's buffer; past it, 503.
    std::size_t most_downloads = 256;
    HttpLimits limits;
    // Names besides addresses and localhost that requests may carry as
    // their Host (explorer/host_check.h).
    std::vector<std::string> allowed_hosts;
};

class ExplorerServer {
public:
    explicit ExplorerServer(const ServerOptions& options);
    ~ExplorerServer();
    ExplorerServer(const ExplorerServer&) = delete;
    ExplorerServer& operator=(const ExplorerServer&) = delete;

    // Binds; returns the port, or -1 with `error` set.
    int bind(std::string& error);
    // Serves until stop().
    void serve();
    // From any thread: running work stopped, waiting requests answered
    // 503, connections closed; serve() returns within about a second.
    void stop();

private:
    struct Impl;
    Impl* impl_;
};
