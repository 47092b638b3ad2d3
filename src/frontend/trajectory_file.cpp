#include "frontend/trajectory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/interrupt_cleanup.h"

namespace {

// ".NAME.XXXXXX" in the directory of `name`, for mkostemp.
bool make_temporary_template(TrajectoryFile& f) {
    const char* slash = std::strrchr(f.name, '/');
    const std::size_t dir_length = slash != nullptr ? static_cast<std::size_t>(slash - f.name) + 1 : 0;
    const int n = std::snprintf(f.temporary, sizeof f.temporary, "%.*s.%s.XXXXXX",
                                static_cast<int>(dir_length), f.name, f.name + dir_length);
    return n > 0 && static_cast<std::size_t>(n) < sizeof f.temporary;
}

mode_t usual_mode_for_new_files() {
    const mode_t mask = ::umask(0);  // the only way to read it; one thread
    (void)::umask(mask);
    return 0666 & ~mask;
}

// Creates the temporary file; returns its descriptor or -1 with errno set.
int create_temporary(TrajectoryFile& f, bool exists, const struct stat& old) {
    if (!make_temporary_template(f)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    InterruptsHeld held;  // created and remembered as one
    const int fd = ::mkostemp(f.temporary, O_CLOEXEC);
    if (fd < 0) return -1;
    f.cleanup_slot = remember_temporary(f.temporary);
    const mode_t mode = exists ? old.st_mode & 07777 : usual_mode_for_new_files();
    if (f.cleanup_slot < 0 || ::fchmod(fd, mode) != 0) {
        const int error = f.cleanup_slot < 0 ? EMFILE : errno;
        (void)::close(fd);
        (void)::unlink(f.temporary);
        forget_temporary(f.cleanup_slot);
        f.cleanup_slot = -1;
        errno = error;
        return -1;
    }
    return fd;
}

// Opens a symlink, FIFO or device as it is. O_NONBLOCK keeps the open of a
// FIFO without a reader from waiting for one (it fails with ENXIO); the
// writes then block as usual.
int open_through(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        (void)::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void remove_temporary(TrajectoryFile& f) {
    if (!f.replacing) return;
    InterruptsHeld held;
    (void)::unlink(f.temporary);  // a leftover would be a hidden file, never a result
    forget_temporary(f.cleanup_slot);
    f.cleanup_slot = -1;
    f.replacing = false;
}

}  // namespace

void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits) {
    f.name = name;
    f.fd = -1;
    f.replacing = false;
    f.temporary[0] = '\0';
    f.cleanup_slot = -1;
    f.separator_length = std::strlen(separator);
    if (f.separator_length > sizeof f.separator) f.separator_length = sizeof f.separator;
    std::memset(f.separator, ' ', sizeof f.separator);
    std::memcpy(f.separator, separator, f.separator_length);
    f.min_exponent_digits = min_exponent_digits;
    f.end = f.buffer;
    f.error = 0;

    struct stat old {};
    const bool exists = ::lstat(name, &old) == 0;
    if (!exists && errno != ENOENT) {
        f.error = errno;
        return;
    }
    if (!exists || S_ISREG(old.st_mode)) {
        // A file the user may not write is not replaced behind their back.
        if (exists && ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
            f.error = errno;
            return;
        }
        f.fd = create_temporary(f, exists, old);
        if (f.fd >= 0) {
            f.replacing = true;
            return;
        }
        // A directory that takes no new file may still hold a file the
        // user may write: then it is written in place, as it always was.
        if (!(exists && (errno == EACCES || errno == EPERM))) {
            f.error = errno;
            return;
        }
    }
    f.fd = open_through(name);
    if (f.fd < 0) f.error = errno;
}

void flush_buffer(TrajectoryFile& f) {
    const char* p = f.buffer;
    const char* const end = f.end;
    f.end = f.buffer;
    while (f.error == 0 && p < end) {
        const ssize_t n = ::write(f.fd, p, static_cast<std::size_t>(end - p));
        if (n > 0) {
            p += n;
        } else if (n == 0) {
            f.error = EIO;  // no progress: give up rather than spin
        } else if (errno != EINTR) {
            f.error = errno;
        }
    }
}

bool close_trajectory_file(TrajectoryFile& f) {
    if (f.fd < 0) return false;
    flush_buffer(f);
    // Linux releases the descriptor even when close fails: never retried.
    if (::close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
    if (f.error != 0) remove_temporary(f);
    return f.error == 0;
}

bool replace_trajectory_file(TrajectoryFile& f) {
    if (!f.replacing) return f.error == 0;
    {
        InterruptsHeld held;  // renamed and forgotten as one
        if (::rename(f.temporary, f.name) == 0) {
            forget_temporary(f.cleanup_slot);
            f.cleanup_slot = -1;
            f.replacing = false;
            return true;
        }
        f.error = errno;
    }
    remove_temporary(f);
    return false;
}
