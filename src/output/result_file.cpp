#include "output/result_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/quoted_text.h"
#include "common/write_all.h"
#include "output/fatal_signals.h"

namespace {

const char* const not_followed = "a link of another user's in a sticky directory is not followed";
const char* const not_ours = "another user's file in a sticky directory is not replaced";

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

// The directory that holds `path`: its part up to the last slash, or "."
// for a bare name.
std::string directory_of(const char* path) {
    const std::size_t length = directory_length(path);
    return length == 0 ? std::string(".") : std::string(path, length);
}

bool stat_directory_of(const char* path, struct stat& st) {
    return ::stat(directory_of(path).c_str(), &st) == 0;
}

bool in_proc(const char* path) {
    struct statfs fs {};
    return ::statfs(directory_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool sticky(const struct stat& dir) { return (dir.st_mode & S_ISVTX) != 0; }

// A stream: O_NONBLOCK keeps the open of a FIFO without a reader from
// waiting for one (it fails with ENXIO); the writes then block as usual.
// Nothing is truncated: a device or FIFO has nothing to cut, and a regular
// file reached through a descriptor's link is appended to.
int open_stream(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// Where a name ends up once its links are followed.
enum class Found { absent_or_regular, stream, refused, failed };

// Follows `name` through its symlinks, as protected_symlinks would, to
// the file it stands for (which may be absent), left in `out`. A link in
// /proc (a descriptor's, as /dev/stdout is) is not followed by its text:
// what it opens is a stream.
Found follow_links(const char* name, char* out) {
    char current[PATH_MAX];
    if (!copy_text(current, sizeof current, name)) return Found::failed;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current, &st) != 0) {
            if (errno != ENOENT) return Found::failed;
            return copy_text(out, PATH_MAX, current) ? Found::absent_or_regular : Found::failed;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return Found::failed;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!copy_text(out, PATH_MAX, current)) return Found::failed;
            return S_ISREG(st.st_mode) ? Found::absent_or_regular : Found::stream;
        }
        struct stat dir {};
        if (!stat_directory_of(current, dir)) return Found::failed;
        if (sticky(dir) && (dir.st_mode & S_IWOTH) != 0 && st.st_uid != ::geteuid() &&
            st.st_uid != dir.st_uid) {
            return Found::refused;
        }
        if (in_proc(current)) {
            struct stat opened {};
            if (::stat(current, &opened) != 0) return Found::failed;
            if (S_ISDIR(opened.st_mode)) {
                errno = EISDIR;
                return Found::failed;
            }
            return copy_text(out, PATH_MAX, current) ? Found::stream : Found::failed;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current, link, sizeof link - 1);
        if (n < 0) return Found::failed;
        link[n] = '\0';
        char next[PATH_MAX];
        const std::size_t dir_part = link[0] == '/' ? 0 : directory_length(current);
        const int written =
            std::snprintf(next, sizeof next, "%.*s%s", static_cast<int>(dir_part), current, link);
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof next) {
            errno = ENAMETOOLONG;
            return Found::failed;
        }
        std::memcpy(current, next, static_cast<std::size_t>(written) + 1);
    }
    errno = ELOOP;
    return Found::failed;
}

// "DIR/.BASE.XXXXXX" for mkostemp, BASE being the last part of `target`,
// shortened where the whole would not fit in a name.
bool temporary_template(char* out, const char* target) {
    const std::size_t dir = directory_length(target);
    const char* base = target + dir;
    long longest = ::pathconf(directory_of(target).c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) - 8;  // "." + ".XXXXXX"
    const int base_length = static_cast<int>(std::min(std::strlen(base), room));
    const int n =
        std::snprintf(out, PATH_MAX, "%.*s.%.*s.XXXXXX", static_cast<int>(dir), target, base_length, base);
    if (n < 0 || n >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The fresh directory of this process where results that cannot take
// their names are kept: under $TMPDIR, else /tmp. Made once, on first need.
char aside_directory[PATH_MAX];
int aside_slot = -1;  // the clean-up's, while the directory holds no result
int aside_error = 0;

const char* make_aside_directory() {
    if (aside_directory[0] != '\0') return aside_directory;
    if (aside_error != 0) {
        errno = aside_error;
        return nullptr;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const char* const places[] = {tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : nullptr, "/tmp"};
    for (const char* place : places) {
        if (place == nullptr) continue;
        char dir[PATH_MAX];
        const int n = std::snprintf(dir, sizeof dir, "%s/trajectory-results.XXXXXX", place);
        if (n < 0 || n >= PATH_MAX) {
            errno = ENAMETOOLONG;
            continue;
        }
        InterruptsHeld held;
        if (::mkdtemp(dir) == nullptr) continue;
        std::memcpy(aside_directory, dir, static_cast<std::size_t>(n) + 1);
        aside_slot = remember_directory(aside_directory);
        if (aside_slot < 0) {
            (void)::rmdir(aside_directory);
            aside_directory[0] = '\0';
            errno = EMFILE;
            continue;
        }
        return aside_directory;
    }
    aside_error = errno;
    return nullptr;
}

// A fresh directory left empty goes again; one that holds a kept result
// stays, and the clean-up no longer removes it.
void forget_aside_directory_if_empty() {
    if (aside_slot < 0 || ::rmdir(aside_directory) != 0) return;
    forget_directory(aside_slot);
    aside_slot = -1;
    aside_directory[0] = '\0';
}

void keep_aside_directory() {
    forget_directory(aside_slot);
    aside_slot = -1;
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
    if (f.kind == ResultFile::aside) forget_aside_directory_if_empty();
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

bool fail(ResultFile& f) {
    f.error = errno;
    return false;
}

// The new file goes into the fresh directory under the name's own last
// part; the name itself is not touched.
bool open_aside(ResultFile& f, const char* refusal, int refusal_error = 0) {
    f.kind = ResultFile::aside;
    f.refusal = refusal;
    f.refusal_error = refusal_error;
    const char* dir = make_aside_directory();
    if (dir == nullptr) return fail(f);
    const char* base = f.target + directory_length(f.target);
    const int n = std::snprintf(f.temporary, sizeof f.temporary, "%s/%s", dir, base);
    if (n < 0 || n >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return fail(f);
    }
    InterruptsHeld held;
    f.fd = ::open(f.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (f.fd < 0) return fail(f);
    f.temporary_slot = remember_temporary(f.temporary);
    if (f.temporary_slot < 0) {
        (void)::close(f.fd);
        f.fd = -1;
        (void)::unlink(f.temporary);
        errno = EMFILE;
        return fail(f);
    }
    return true;
}

}  // namespace

bool open_result(ResultFile& f, const char* name) {
    f = ResultFile{};
    f.name = name;
    switch (follow_links(name, f.target)) {
        case Found::failed:
            return fail(f);
        case Found::stream:
            f.kind = ResultFile::stream;
            f.fd = open_stream(f.target);
            return f.fd >= 0 || fail(f);
        case Found::refused:
            // The link is not followed: its target is never known, so the
            // new file is kept under the name's own last part.
            (void)copy_text(f.target, sizeof f.target, name);
            return open_aside(f, not_followed);
        case Found::absent_or_regular:
            break;
    }

    struct stat old {};
    const bool exists = ::lstat(f.target, &old) == 0;
    if (exists) {
        // A file the user may not write is not replaced behind their back,
        // nor is another user's file in a sticky directory: not one the
        // directory's owner does not own either (as protected_regular
        // keeps even root from opening it), and not where the kernel would
        // refuse the rename (to all but the file's and the directory's
        // owners and root).
        if (::faccessat(AT_FDCWD, f.target, W_OK, AT_EACCESS) != 0) return open_aside(f, nullptr, errno);
        struct stat dir {};
        if (!stat_directory_of(f.target, dir)) return fail(f);
        const uid_t me = ::geteuid();
        // (With the file the directory owner's, that owner is not the user.)
        if (sticky(dir) && old.st_uid != me && (old.st_uid != dir.st_uid || me != 0)) {
            return open_aside(f, not_ours);
        }
    }
    f.kind = ResultFile::replace;
    if (!temporary_template(f.temporary, f.target)) return fail(f);
    if (create_temporary(f)) return true;
    // A directory that takes no new file, a read-only or full file system:
    // the new file is kept elsewhere. A name that leads nowhere fails.
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT) {
        return open_aside(f, nullptr, error);
    }
    errno = error;
    return fail(f);
}

bool write_result(ResultFile& f, const char* text, std::size_t length) {
    if (f.error == 0) f.error = write_all(f.fd, text, length, &f.written);
    return f.error == 0;
}

bool close_result(ResultFile& f) {
    if (f.fd < 0) return false;
    if (f.error == 0 && f.kind == ResultFile::replace && !take_old_metadata(f)) f.error = errno;
    // Not synced: fsync before the rename made the benchmark job 1.37
    // times as slow. After a crash of the system the name may hold a new
    // file the disk had not yet taken whole (README, Failures).
    // Linux releases the descriptor even when close fails: never retried.
    if (::close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
    if (f.error != 0) remove_temporary(f);
    return f.error == 0;
}

bool commit_result(ResultFile& f) {
    if (f.error != 0) return false;
    if (f.kind == ResultFile::stream) return true;
    InterruptsHeld held;  // in place (or kept) and forgotten as one
    if (f.kind == ResultFile::replace && ::rename(f.temporary, f.target) == 0) {
        forget_temporary(f.temporary_slot);
        f.temporary_slot = -1;
        return true;
    }
    // The rename was refused (the directory turned read-only, say), or the
    // name was never to be replaced: the whole new file stays where it is.
    if (f.kind == ResultFile::replace) f.refusal_error = errno;
    forget_temporary(f.temporary_slot);
    f.temporary_slot = -1;
    f.kept = true;
    if (f.kind == ResultFile::aside) keep_aside_directory();
    return false;
}

void discard_result(ResultFile& f) {
    if (f.fd >= 0) (void)::close(f.fd);  // given up: its failure changes nothing
    f.fd = -1;
    remove_temporary(f);
}

std::string result_message(const ResultFile& f, const char* what_failed) {
    const std::string name = quoted(f.name != nullptr ? f.name : "");
    const std::string refusal = f.refusal != nullptr ? f.refusal : std::strerror(f.refusal_error);
    if (f.kept) {
        return "cannot replace " + name + ": " + refusal + "; the new file is kept as " +
               quoted(f.temporary, PATH_MAX);
    }
    if (f.error == 0) return "";
    if (f.kind == ResultFile::aside) {
        if (f.temporary[0] == '\0') {
            return "cannot replace " + name + ": " + refusal +
                   ", nor keep the new file elsewhere: " + std::strerror(f.error);
        }
        return "cannot replace " + name + ": " + refusal + ", nor keep the new file as " +
               quoted(f.temporary, PATH_MAX) + ": " + std::strerror(f.error);
    }
    return std::string("cannot ") + what_failed + " " + name + ": " + std::strerror(f.error);
}
