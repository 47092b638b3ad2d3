#include "output/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/fatal_signals.h"

namespace {

bool copy_text(char* to, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(to, text, length + 1);
    return true;
}

// The length of the directory part of `path`, its last slash included.
std::size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

// Follows `name` through its symlinks to the file it stands for, which may
// be absent. A link into /proc (/dev/stdout and its kind) stands for an
// open descriptor, which is written through: `through` is set.
bool follow_links(const char* name, char* out, bool& through) {
    char current[PATH_MAX];
    if (!copy_text(current, sizeof current, name)) return false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current, &st) != 0) {
            if (errno != ENOENT) return false;
            return copy_text(out, PATH_MAX, current);  // an absent target: created there
        }
        if (!S_ISLNK(st.st_mode)) return copy_text(out, PATH_MAX, current);
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current, link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = '\0';
        if (std::strncmp(link, "/proc/", 6) == 0) {
            through = true;
            return true;
        }
        char next[PATH_MAX];
        const std::size_t dir = link[0] == '/' ? 0 : directory_length(current);
        const int written = std::snprintf(next, sizeof next, "%.*s%s", static_cast<int>(dir), current, link);
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof next) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(current, next, static_cast<std::size_t>(written) + 1);
    }
    errno = ELOOP;
    return false;
}

// "DIR/.BASE.XXXXXX" for mkostemp, BASE being the last part of `target`.
bool temporary_template(char* out, const char* dir, std::size_t dir_length, const char* target) {
    const char* base = target + directory_length(target);
    const int n = std::snprintf(out, PATH_MAX, "%.*s.%s.XXXXXX", static_cast<int>(dir_length), dir, base);
    if (n < 0 || n >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Creates the temporary file from the template in `f.temporary` and
// remembers it for the clean-up, as one.
bool create_temporary(ResultFile& f) {
    InterruptsHeld held;
    const int fd = ::mkostemp(f.temporary, O_CLOEXEC);
    if (fd < 0) return false;
    f.temporary_slot = remember_temporary(f.temporary);
    if (f.temporary_slot < 0) {
        (void)::close(fd);
        (void)::unlink(f.temporary);
        errno = EMFILE;
        return false;
    }
    f.fd = fd;
    return true;
}

void remove_temporary(ResultFile& f) {
    if (f.temporary_slot < 0) return;
    InterruptsHeld held;
    (void)::unlink(f.temporary);  // a leftover would be a hidden file, never a result
    forget_temporary(f.temporary_slot);
    f.temporary_slot = -1;
}

// A FIFO or device as it is. O_NONBLOCK keeps the open of a FIFO without a
// reader from waiting for one (it fails with ENXIO); the writes then block
// as usual.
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

mode_t usual_mode_for_new_files() {
    const mode_t mask = ::umask(0);  // the only way to read it
    (void)::umask(mask);
    return 0666 & ~mask;
}

// Gives the new file what the old one had: owner and group where
// permitted, mode (set-id bits only for the same owner and group), ACL and
// other extended attributes where they can be set. Only the mode is a
// failure: an attribute the file system refuses is left out.
bool take_old_metadata(ResultFile& f) {
    struct stat old {};
    if (::lstat(f.target, &old) != 0 || !S_ISREG(old.st_mode)) {
        return ::fchmod(f.fd, usual_mode_for_new_files()) == 0;
    }
    // The owner where permitted, else the group alone where permitted;
    // what could not be given shows in the fstat below.
    const bool owned = ::fchown(f.fd, old.st_uid, old.st_gid) == 0 ||
                       ::fchown(f.fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    (void)owned;
    struct stat now {};
    if (::fstat(f.fd, &now) != 0) return false;
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    if (::fchmod(f.fd, mode) != 0) return false;
    // POSIX ACLs are the attribute system.posix_acl_access: set after the
    // mode, which they refine.
    const ssize_t list_size = ::llistxattr(f.target, nullptr, 0);
    if (list_size <= 0) return true;
    std::vector<char> names(static_cast<std::size_t>(list_size));
    const ssize_t listed = ::llistxattr(f.target, names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < listed;) {
        const char* attribute = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(attribute)) + 1;
        const ssize_t size = ::lgetxattr(f.target, attribute, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::lgetxattr(f.target, attribute, value.data(), value.size());
        if (got >= 0) (void)::fsetxattr(f.fd, attribute, value.data(), static_cast<std::size_t>(got), 0);
    }
    return true;
}

// Overwrites the target in place with the complete text of the temporary
// file: the last resort where it cannot be renamed over the target.
bool copy_in_place(ResultFile& f) {
    const int from = ::open(f.temporary, O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        f.error = errno;
        return false;
    }
    const int to = ::open(f.target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (to < 0) {
        f.error = errno;
        (void)::close(from);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            f.error = errno;
            break;
        }
        for (ssize_t at = 0; at < n && f.error == 0;) {
            const ssize_t w = ::write(to, buffer + at, static_cast<std::size_t>(n - at));
            if (w > 0)
                at += w;
            else if (w == 0)
                f.error = EIO;
            else if (errno != EINTR)
                f.error = errno;
        }
        if (f.error != 0) break;
    }
    if (::close(to) != 0 && f.error == 0) f.error = errno;
    (void)::close(from);  // read only: nothing is lost
    f.cut = f.error != 0;
    return f.error == 0;
}

bool fail(ResultFile& f) {
    f.error = errno;
    return false;
}

}  // namespace

bool open_result(ResultFile& f, const char* name) {
    f = ResultFile{};
    f.name = name;
    struct stat st {};
    bool through = false;
    if (::stat(name, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return fail(f);
        }
        through = !S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
        return fail(f);
    }
    if (!through && !follow_links(name, f.target, through)) return fail(f);
    if (through) {
        f.kind = ResultFile::through;
        f.fd = open_through(name);
        return f.fd >= 0 || fail(f);
    }

    struct stat old {};
    const bool exists = ::lstat(f.target, &old) == 0;
    // A file the user may not write is not replaced behind their back.
    if (exists && ::faccessat(AT_FDCWD, f.target, W_OK, AT_EACCESS) != 0) return fail(f);
    f.kind = ResultFile::replace;
    if (!temporary_template(f.temporary, f.target, directory_length(f.target), f.target)) return fail(f);
    if (create_temporary(f)) return true;
    if (!exists || (errno != EACCES && errno != EPERM)) return fail(f);

    // The directory takes no new file, but the file may be written: the
    // text waits in $TMPDIR and is copied over the file at the end.
    f.kind = ResultFile::stage;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || tmpdir[0] != '/') tmpdir = "/tmp";
    char dir[PATH_MAX];
    const int n = std::snprintf(dir, sizeof dir, "%s/", tmpdir);
    if (n > 0 && n < PATH_MAX &&
        temporary_template(f.temporary, dir, static_cast<std::size_t>(n), f.target) && create_temporary(f)) {
        return true;
    }
    // Nowhere to keep a copy: straight into the file, which is cut from
    // here until it is closed.
    f.kind = ResultFile::in_place;
    f.temporary[0] = '\0';
    InterruptsHeld held;
    f.in_place_slot = remember_written_in_place(f.name);
    f.fd = ::open(f.target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (f.fd >= 0) return true;
    const int error = errno;
    forget_written_in_place(f.in_place_slot);
    f.in_place_slot = -1;
    errno = error;
    return fail(f);
}

bool write_result(ResultFile& f, const char* text, std::size_t length) {
    while (f.error == 0 && length > 0) {
        const ssize_t n = ::write(f.fd, text, length);
        if (n > 0) {
            text += n;
            length -= static_cast<std::size_t>(n);
            f.written += static_cast<unsigned long long>(n);
        } else if (n == 0) {
            f.error = EIO;  // no progress: give up rather than spin
        } else if (errno != EINTR) {
            f.error = errno;
        }
    }
    return f.error == 0;
}

bool close_result(ResultFile& f) {
    if (f.fd < 0) return false;
    if (f.error == 0 && f.kind == ResultFile::replace && !take_old_metadata(f)) f.error = errno;
    // Linux releases the descriptor even when close fails: never retried.
    if (::close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
    if (f.kind == ResultFile::in_place) {
        f.cut = f.error != 0;
        if (!f.cut) {
            forget_written_in_place(f.in_place_slot);  // whole again
            f.in_place_slot = -1;
        }
    }
    if (f.error != 0) remove_temporary(f);
    return f.error == 0;
}

bool commit_result(ResultFile& f) {
    if (f.error != 0) return false;
    if (f.kind == ResultFile::through || f.kind == ResultFile::in_place) return true;
    InterruptsHeld held;  // in place and forgotten as one
    if (f.kind == ResultFile::replace) {
        if (::rename(f.temporary, f.target) == 0) {
            forget_temporary(f.temporary_slot);
            f.temporary_slot = -1;
            return true;
        }
        // A sticky directory takes no rename over another user's file,
        // which may still be written.
        const int error = errno;
        if ((error != EPERM && error != EACCES) || ::faccessat(AT_FDCWD, f.target, W_OK, AT_EACCESS) != 0) {
            f.error = error;
            remove_temporary(f);
            return false;
        }
    }
    const bool copied = copy_in_place(f);
    remove_temporary(f);
    if (f.cut) f.in_place_slot = remember_written_in_place(f.name);
    return copied;
}

void discard_result(ResultFile& f) {
    if (f.fd >= 0) (void)::close(f.fd);  // given up: its failure changes nothing
    f.fd = -1;
    remove_temporary(f);
}
