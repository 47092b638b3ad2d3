#include "output/stream_target.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/path_walk.h"

namespace {

int without_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        (void)::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A socket that is one of this program's own descriptors, named by its
// link in /proc (/dev/stdout on a socket): a copy of that descriptor, for
// such a link cannot be opened. -1 with errno ENXIO where it is not one.
int own_socket_descriptor(const char* path) {
    const char* last = std::strrchr(path, '/');
    char* end = nullptr;
    const long number = last != nullptr ? std::strtol(last + 1, &end, 10) : -1;
    struct stat named {};
    struct stat own {};
    if (number < 0 || end == last + 1 || *end != '\0' || number > INT_MAX || ::stat(path, &named) != 0 ||
        ::fstat(static_cast<int>(number), &own) != 0 || own.st_dev != named.st_dev ||
        own.st_ino != named.st_ino) {
        errno = ENXIO;
        return -1;
    }
    return ::fcntl(static_cast<int>(number), F_DUPFD_CLOEXEC, 3);
}

// A named Unix socket: connected to as a stream. A name too long for the
// address is reached through a descriptor of it.
int connect_named_socket(const char* path) {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    int held = -1;
    if (std::strlen(path) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    } else {
        held = ::open(path, O_PATH | O_CLOEXEC);
        if (held < 0) {
            const int error = errno;
            (void)::close(sock);
            errno = error;
            return -1;
        }
        (void)std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", held);
    }
    const int connected = ::connect(sock, reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
    const int error = errno;
    if (held >= 0) (void)::close(held);
    if (connected != 0) {
        (void)::close(sock);
        errno = error;
        return -1;
    }
    return sock;
}

}  // namespace

int open_stream(const char* path) {
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISSOCK(st.st_mode)) {
        if (in_proc(directory_of(path))) return own_socket_descriptor(path);
        return connect_named_socket(path);
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    return without_nonblocking(fd);
}
