#pragma once

#include <cstddef>
#include <string>
#include <vector>

// trajectory-explorer's HTTP server: the page, its script and style, the
// API (explorer/api.h) and the downloads, on a fixed pool of threads with
// a bounded queue. It writes no file and runs no shell.
struct ServerOptions {
    std::string bind = "127.0.0.1";
    int port = 8765;                 // 0: a free one
    std::size_t threads = 0;         // 0: four a core, at least 64
    std::size_t queued = 256;        // connections waiting for a thread; past it, 503
    int read_timeout_seconds = 5;    // a client that sends nothing, or half a request
    int write_timeout_seconds = 10;  // a client that reads nothing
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
    // Serves until stop(); returns false when serving failed.
    bool serve();
    // From any thread.
    void stop();

private:
    struct Impl;
    Impl* impl_;
};
