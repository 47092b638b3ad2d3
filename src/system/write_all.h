#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all `length` bytes at `text` to descriptor `fd`, going on after
// a short write or an interrupted one. Returns 0 when all went, else the
// errno value of the failure (EIO for a write that took nothing, rather
// than spin). `written`, when given, counts the bytes that went; `write`
// is the system call (a test's stand-in). Async-signal-safe.
inline int write_all(int fd, const void* text, std::size_t length, unsigned long long* written = nullptr,
                     ssize_t (*write)(int, const void*, std::size_t) = ::write) {
    const char* p = static_cast<const char*>(text);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
            if (written != nullptr) *written += static_cast<unsigned long long>(n);
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
