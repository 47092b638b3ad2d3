#include "output/result_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "output/aside_directory.h"
#include "output/fatal_signals.h"
#include "output/old_metadata.h"
#include "output/path_walk.h"
#include "output/stream_target.h"
#include "system/write_all.h"
#include "text/quoted_text.h"

namespace {

const char* const not_followed = "a link of another user's in a sticky directory is not followed";
const char* const not_ours = "another user's file in a sticky directory is not replaced";
const char* const not_regular_any_more =
    "it turned into a link, FIFO or directory while the new file was written";
const char* const replaced_meanwhile =
    "its new file was removed or replaced by someone else while it was written; it is lost";

bool same_file(const struct stat& st, const ResultFile& f) {
    return static_cast<unsigned long long>(st.st_dev) == f.device &&
           static_cast<unsigned long long>(st.st_ino) == f.inode;
}

void remember_file(ResultFile& f, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        f.device = static_cast<unsigned long long>(st.st_dev);
        f.inode = static_cast<unsigned long long>(st.st_ino);
    }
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

bool fail(ResultFile& f) {
    f.error = errno;
    return false;
}

int directory_of_temporary(const ResultFile& f) {
    return f.kind == ResultFile::aside ? aside_directory_fd() : AT_FDCWD;
}

void remove_temporary(ResultFile& f) {
    if (f.temporary_slot < 0) return;
    InterruptsHeld held;
    (void)::unlinkat(directory_of_temporary(f), f.temporary, 0);  // a leftover is hidden, never a result
    forget_temporary(f.temporary_slot);
    f.temporary_slot = -1;
}

// A temporary file just made (`fd`, named `f.temporary` in `directory`)
// is known to the clean-up, or given up at once where no slot is left.
// Returns `fd`, or -1 with errno set. Called with the signals held.
int remembered(ResultFile& f, int fd, int directory) {
    if (fd < 0) return -1;
    f.temporary_slot = remember_temporary(f.temporary, directory);
    if (f.temporary_slot >= 0) return fd;
    (void)::close(fd);
    (void)::unlinkat(directory, f.temporary, 0);
    errno = EMFILE;
    return -1;
}

// The base of the name the kept file takes in the kept-aside directory:
// the last part of the name the user gave, which they look for.
const char* kept_base(const ResultFile& f) {
    const char* name = f.name != nullptr && f.name[0] != '\0' ? f.name : f.target;
    const char* base = name + directory_length(name);
    return base[0] != '\0' ? base : f.target + directory_length(f.target);
}

// Creates the hidden file ".BASE.XXXXXX" in the kept-aside directory,
// remembered for the clean-up, as f's temporary file; returns its
// descriptor, or -1 with errno set.
int create_aside_file(ResultFile& f) {
    if (!have_aside_directory()) return -1;
    const char* base = kept_base(f);
    const int base_length = static_cast<int>(std::min<std::size_t>(std::strlen(base), NAME_MAX - 8));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = std::snprintf(f.temporary, sizeof f.temporary, ".%.*s.XXXXXX", base_length, base);
        if (n < 0 || n >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        fill_random(f.temporary + n - 6, 6);
        InterruptsHeld held;  // made and remembered as one
        const int fd = ::openat(aside_directory_fd(), f.temporary,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        return remembered(f, fd, aside_directory_fd());
    }
    errno = EEXIST;
    return -1;
}

// The new file goes into the kept-aside directory; the name itself is not
// touched.
bool open_aside(ResultFile& f, const char* refusal, int refusal_error = 0) {
    f.kind = ResultFile::aside;
    f.refusal = refusal;
    f.refusal_error = refusal_error;
    f.fd = create_aside_file(f);
    if (f.fd < 0) return fail(f);
    remember_file(f, f.fd);
    return true;
}

// Copies the first `length` bytes of `from` to `to`, at its own offset.
int copy_bytes(int from, int to, unsigned long long length) {
    off_t offset = 0;
    while (static_cast<unsigned long long>(offset) < length) {
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<unsigned long long>(length - static_cast<unsigned long long>(offset), 1ULL << 30));
        const ssize_t n = ::sendfile(to, from, &offset, chunk);
        if (n > 0) continue;
        if (n == 0) return EIO;  // the file is shorter than its text: changed by someone else
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // No sendfile between these two: through a buffer.
        char buffer[1 << 16];
        while (static_cast<unsigned long long>(offset) < length) {
            const ssize_t got = ::pread(from, buffer,
                                        static_cast<std::size_t>(std::min<unsigned long long>(
                                            sizeof buffer, length - static_cast<unsigned long long>(offset))),
                                        offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return got == 0 ? EIO : errno;
            if (const int error = write_all(to, buffer, static_cast<std::size_t>(got))) return error;
            offset += got;
        }
        return 0;
    }
    return 0;
}

// The new file, whole so far, moves from beside the name (whose
// descriptor is `from`, its text `f.written` bytes) into the kept-aside
// directory, for `refusal_error`; the hidden file beside the name goes.
// On success `f` is the kept-aside file, open at the end of its text;
// otherwise the new text is lost, `error` says why and nothing new is
// left.
bool move_aside(ResultFile& f, int from, int refusal_error, const char* refusal = nullptr) {
    char beside[PATH_MAX];
    std::memcpy(beside, f.temporary, sizeof beside);
    const int beside_slot = f.temporary_slot;
    f.temporary_slot = -1;
    f.kind = ResultFile::aside;
    f.refusal = refusal;
    f.refusal_error = refusal_error;
    const int to = create_aside_file(f);
    int error = to < 0 ? errno : copy_bytes(from, to, f.written);
    {
        InterruptsHeld held;  // removed and forgotten as one
        if (::unlink(beside) != 0 && errno != ENOENT) {
            const std::string whole = absolute(beside);
            (void)copy_text(f.leftover, sizeof f.leftover, whole.c_str());
            f.leftover_error = errno;
        }
        forget_temporary(beside_slot);
    }
    if (error == 0) {
        remember_file(f, to);
        f.fd = to;
        return true;
    }
    if (to >= 0) {
        (void)::close(to);
        remove_temporary(f);
    }
    f.fd = -1;
    f.error = error;
    return false;
}

// The kept-aside file, closed and whole, takes its own name in the
// kept-aside directory (its base, or "BASE-2", "BASE-3", ... where a
// file of this start holds that), checked to be the file written and its
// directory still where it was made.
bool name_kept_file(ResultFile& f) {
    const char* base = kept_base(f);
    struct stat st {};
    if (::fstatat(aside_directory_fd(), f.temporary, &st, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(st, f)) {
        forget_temporary(f.temporary_slot);  // what is there now is not this file's
        f.temporary_slot = -1;
        f.error = ENOENT;
        return false;
    }
    char name[NAME_MAX + 1];
    for (int k = 1; k < 1000; ++k) {
        if (k == 1) {
            (void)copy_text(name, sizeof name, base);
        } else {
            const char* dot = std::strrchr(base, '.');
            const int stem = dot != nullptr && dot != base ? static_cast<int>(dot - base)
                                                           : static_cast<int>(std::strlen(base));
            const int n = std::snprintf(name, sizeof name, "%.*s-%d%s", std::min(stem, NAME_MAX - 12), base,
                                        k, dot != nullptr && dot != base ? dot : "");
            if (n < 0 || n >= static_cast<int>(sizeof name)) return false;
        }
        if (::renameat2(aside_directory_fd(), f.temporary, aside_directory_fd(), name, RENAME_NOREPLACE) == 0)
            break;
        if (errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: a second link, which
            // never replaces either, then the hidden name goes.
            if (::linkat(aside_directory_fd(), f.temporary, aside_directory_fd(), name, 0) == 0) {
                (void)::unlinkat(aside_directory_fd(), f.temporary, 0);
                break;
            }
        }
        if (errno != EEXIST || k == 999) {
            f.error = errno;
            return false;
        }
    }
    forget_temporary(f.temporary_slot);
    f.temporary_slot = -1;
    struct stat where {};
    struct stat opened {};
    if (::lstat(aside_directory_path(), &where) != 0 || ::fstat(aside_directory_fd(), &opened) != 0 ||
        where.st_dev != opened.st_dev || where.st_ino != opened.st_ino) {
        f.error = ENOENT;  // the directory was moved away: where the file is cannot be told
        return false;
    }
    const int n = std::snprintf(f.kept, sizeof f.kept, "%s/%s", aside_directory_path(), name);
    if (n < 0 || n >= PATH_MAX) f.kept[0] = '\0';
    return f.kept[0] != '\0';
}

// The complete new file beside the name could not take it: it goes into
// the kept-aside directory, whole, and is named there.
bool keep_aside_from_beside(ResultFile& f, int refusal_error, const char* refusal) {
    const int from = ::open(f.temporary, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (from < 0 || ::fstat(from, &st) != 0 || !same_file(st, f) ||
        static_cast<unsigned long long>(st.st_size) != f.written) {
        const int error = from < 0 ? errno : EIO;
        if (from >= 0) (void)::close(from);
        remove_temporary(f);
        f.error = error;
        return false;
    }
    const bool moved = move_aside(f, from, refusal_error, refusal);
    (void)::close(from);
    if (!moved) return false;
    const int closed = ::close(f.fd);
    f.fd = -1;
    if (closed != 0) {
        f.error = errno;
        remove_temporary(f);
        return false;
    }
    (void)name_kept_file(f);  // kept, or lost: either way not in place
    return false;
}

bool is_full(int error) { return error == ENOSPC || error == EDQUOT; }

// A file the user may not write is not replaced behind their back, nor is
// another user's file in a sticky directory: not one the directory's owner
// does not own either (as protected_regular keeps even root from opening
// it), and not where the kernel would refuse the rename (to all but the
// file's and the directory's owners and root). Where the old file `old` at
// the target is one of these, `f` is opened aside (or fails): whether it
// opened; none where the old file may be replaced.
std::optional<bool> refuse_to_replace(ResultFile& f, const struct stat& old) {
    if (::faccessat(AT_FDCWD, f.target, W_OK, AT_EACCESS) != 0) {
        f.refusal_where = "the file may not be written";
        return open_aside(f, nullptr, errno);
    }
    struct stat dir {};
    if (::stat(directory_of(f.target).c_str(), &dir) != 0) return fail(f);
    const uid_t me = ::geteuid();
    // (With the file the directory owner's, that owner is not the user.)
    if (sticky(dir) && old.st_uid != me && (old.st_uid != dir.st_uid || me != 0))
        return open_aside(f, not_ours);
    return std::nullopt;
}

}  // namespace

ResultFileCalls& result_file_calls() {
    static ResultFileCalls calls{::write, ::mkostemp, ::rename};
    return calls;
}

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
        case Found::refused: {
            // The link is not followed: its target is never known, so the
            // new file is kept under the name's own last part.
            (void)copy_text(f.target, sizeof f.target, name);
            f.had_old_file = true;  // the link, which stays as it is
            return open_aside(f, not_followed);
        }
        case Found::absent_or_regular:
            break;
    }

    struct stat old {};
    const bool exists = ::lstat(f.target, &old) == 0;
    f.had_old_file = exists && S_ISREG(old.st_mode);
    if (exists) {
        if (const std::optional<bool> opened = refuse_to_replace(f, old)) return *opened;
    }
    f.kind = ResultFile::replace;
    if (!temporary_template(f.temporary, f.target)) return fail(f);
    {
        InterruptsHeld held;  // made and remembered as one
        f.fd = remembered(f, result_file_calls().make_temporary(f.temporary, O_CLOEXEC), AT_FDCWD);
        if (f.fd >= 0) {
            remember_file(f, f.fd);
            return true;
        }
    }
    // A directory that takes no new file, a read-only or full file system:
    // the new file is kept elsewhere. A name that leads nowhere fails.
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS || is_full(error)) {
        f.refusal_where = is_full(error) ? "its file system is full" : "its directory takes no new file";
        return open_aside(f, nullptr, error);
    }
    errno = error;
    return fail(f);
}

bool write_result(ResultFile& f, const char* text, std::size_t length) {
    if (f.error != 0) return false;
    const unsigned long long before = f.written;
    f.error = write_all(f.fd, text, length, &f.written, result_file_calls().write);
    if (is_full(f.error) && f.kind == ResultFile::replace) {
        // The name's file system is full: what is written so far moves to
        // the kept-aside directory, and the rest follows it there.
        const int from = f.fd;
        const int reason = f.error;
        f.error = 0;
        f.refusal_where = "its file system is full";
        const bool moved = move_aside(f, from, reason);
        (void)::close(from);
        if (!moved) return false;
        const std::size_t done = static_cast<std::size_t>(f.written - before);
        f.error = write_all(f.fd, text + done, length - done, &f.written, result_file_calls().write);
    }
    return f.error == 0;
}

bool close_result(ResultFile& f) {
    if (f.fd < 0) return false;
    if (f.error == 0 && f.kind == ResultFile::replace && !take_old_metadata(f.fd, f.target)) f.error = errno;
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
    if (f.kind == ResultFile::aside) {
        (void)name_kept_file(f);  // kept, or lost: either way not in place
        return false;
    }
    // A name that turned into a link, FIFO or directory meanwhile is not
    // replaced: what stands there now is not what the user named.
    struct stat now {};
    if (::lstat(f.target, &now) == 0 && !S_ISREG(now.st_mode)) {
        return keep_aside_from_beside(f, 0, not_regular_any_more);
    }
    struct stat mine {};
    if (::lstat(f.temporary, &mine) != 0 || !same_file(mine, f)) {
        // Someone else removed or replaced the hidden file: what is there
        // now is not this file's, and the new text is gone.
        forget_temporary(f.temporary_slot);
        f.temporary_slot = -1;
        f.error = ENOENT;
        f.refusal = replaced_meanwhile;
        return false;
    }
    if (result_file_calls().rename(f.temporary, f.target) == 0) {
        forget_temporary(f.temporary_slot);
        f.temporary_slot = -1;
        return true;
    }
    // The rename was refused (the directory turned read-only, the name is
    // append-only or a mount point): the whole new file goes aside.
    const int refused = errno;
    f.refusal_where = "the rename was refused";
    return keep_aside_from_beside(f, refused, nullptr);
}

void discard_result(ResultFile& f) {
    if (f.fd >= 0) (void)::close(f.fd);  // given up: its failure changes nothing
    f.fd = -1;
    remove_temporary(f);
}

namespace {

std::string refusal_of(const ResultFile& f) {
    if (f.refusal != nullptr) return f.refusal;
    if (f.refusal_where != nullptr)
        return std::string(f.refusal_where) + " (" + std::strerror(f.refusal_error) + ")";
    return std::strerror(f.refusal_error);
}

std::string leftover_line(const ResultFile& f) {
    if (f.leftover[0] == '\0') return "";
    return "the hidden file " + quoted(f.leftover, PATH_MAX) + " could not be removed (" +
           std::strerror(f.leftover_error) + "); it is a copy of the one kept and may be removed";
}

}  // namespace

std::string result_message(const ResultFile& f, const char* what_failed) {
    const std::string name = quoted(f.name != nullptr ? f.name : "");
    if (f.kept[0] != '\0') {
        std::string said = "cannot replace " + name + ": " + refusal_of(f) + "; the new file is kept as " +
                           quoted(f.kept, PATH_MAX) + (f.had_old_file ? ", the old one unchanged" : "");
        if (f.leftover[0] != '\0') said += "; " + leftover_line(f);
        return said;
    }
    if (f.error == 0) return "";
    if (f.kind == ResultFile::aside) {
        return "cannot replace " + name + ": " + refusal_of(f) +
               ", nor keep the new file elsewhere: " + std::strerror(f.error) + "; it is lost" +
               (f.had_old_file ? ", the old one unchanged" : "");
    }
    if (f.refusal == replaced_meanwhile) return "cannot replace " + name + ": " + replaced_meanwhile;
    return std::string("cannot ") + what_failed + " " + name + ": " + std::strerror(f.error);
}

void report_results(const ErrorSink& errors, ResultFile* const* files, const char* const* what_failed,
                    const bool* reported, std::size_t count, const char* all_of_them) {
    std::vector<const ResultFile*> kept;
    for (std::size_t k = 0; k < count; ++k) {
        const ResultFile& f = *files[k];
        if (f.kept[0] != '\0') {
            kept.push_back(&f);
        } else if (!reported[k] && (f.error != 0)) {
            errors.say(result_message(f, what_failed[k]));
        }
    }
    if (kept.empty()) return;
    if (!aside_directory_note().empty()) errors.say(aside_directory_note());
    const bool one_reason = std::all_of(kept.begin(), kept.end(), [&](const ResultFile* f) {
        return refusal_of(*f) == refusal_of(*kept.front());
    });
    if (kept.size() == 1) {
        errors.say(result_message(*kept.front(), ""));
        return;
    }
    if (one_reason) {
        std::string names;
        if (kept.size() == count && all_of_them != nullptr) {
            names = all_of_them;
        } else {
            for (std::size_t k = 0; k < kept.size(); ++k) {
                names += (k == 0 ? "" : k + 1 == kept.size() ? " and " : ", ") + quoted(kept[k]->name);
            }
        }
        errors.say("cannot replace ", names, ": ", refusal_of(*kept.front()));
    } else {
        for (const ResultFile* f : kept) {
            errors.say("cannot replace ", quoted(f->name), ": ", refusal_of(*f));
        }
    }
    for (const ResultFile* f : kept) {
        if (f->leftover[0] != '\0') errors.say(leftover_line(*f));
    }
    const bool any_old =
        std::any_of(kept.begin(), kept.end(), [](const ResultFile* f) { return f->had_old_file; });
    errors.say("the new files are kept in ", quoted(aside_directory_path(), PATH_MAX),
               any_old ? ", the old ones unchanged" : "");
}
