#pragma once

// A client on a bare socket, for what a client library would hide: bytes
// sent as they are, slowly or not at all, requests pipelined, half a
// connection closed, and each answer read as it comes (interim 1xx
// answers skipped).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace raw_http {

struct Got {
    int status = 0;  // 0: no answer (the connection ended, or nothing came in time)
    std::string head;
    std::string body;

    std::string header(const std::string& name) const {
        std::string lower_head;
        for (const char c : head)
            lower_head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string lower_name;
        for (const char c : name)
            lower_name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower_head.find("\r\n" + lower_name + ":");
        if (at == std::string::npos) return "";
        std::size_t start = at + 3 + name.size();
        while (start < head.size() && head[start] == ' ') ++start;
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class Connection {
public:
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        const int yes = 1;
        if (connected_) (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept
        : fd_(other.fd_), connected_(other.connected_), pending_(std::move(other.pending_)) {
        other.fd_ = -1;
    }

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(const std::string& bytes) {
        return connected_ &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Done sending: the other half stays open.
    void half_close() { (void)::shutdown(fd_, SHUT_WR); }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // The next answer, within `wait`; `head_only` for the answer to a HEAD.
    Got answer(std::chrono::milliseconds wait = std::chrono::seconds(10), bool head_only = false) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            Got got;
            std::size_t end = 0;
            while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
                if (!more(deadline)) return {};
            }
            got.head = pending_.substr(0, end + 2);
            pending_.erase(0, end + 4);
            if (std::sscanf(got.head.c_str(), "HTTP/1.%*d %d", &got.status) != 1) return {};
            if (got.status < 200) continue;  // interim
            if (head_only || got.status == 304) return got;
            const std::string length = got.header("Content-Length");
            if (!length.empty()) {
                const std::size_t n = std::stoul(length);
                while (pending_.size() < n) {
                    if (!more(deadline)) return {};
                }
                got.body = pending_.substr(0, n);
                pending_.erase(0, n);
                return got;
            }
            if (got.header("Transfer-Encoding") == "chunked") {
                for (;;) {
                    std::size_t line = 0;
                    while ((line = pending_.find("\r\n")) == std::string::npos) {
                        if (!more(deadline)) return {};
                    }
                    const std::size_t size = std::stoul(pending_.substr(0, line), nullptr, 16);
                    while (pending_.size() < line + 2 + size + 2) {
                        if (!more(deadline)) return {};
                    }
                    got.body += pending_.substr(line + 2, size);
                    pending_.erase(0, line + 2 + size + 2);
                    if (size == 0) return got;
                }
            }
            return got;  // no body
        }
    }

    // Whether the server closes the connection within `wait` (what it
    // still sends is read and dropped).
    bool closed_by_server(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (more(deadline)) pending_.clear();
        return ended_;
    }

private:
    // Reads what comes before `deadline`; false when nothing more will.
    bool more(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (fd_ < 0 || left.count() < 0) return false;  // 0: one look, without waiting
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::string pending_;
};

// A request for `target` with a Host, as one line of text.
inline std::string get(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

}  // namespace raw_http
