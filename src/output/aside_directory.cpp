/*
 * Creates, at most once per process, a private directory with a random name under $TMPDIR or else
 * /tmp, and hands out its descriptor, path and a note on a place passed over. Everything rests on
 * one file-level record: have_aside_directory() fills it on its first call, and the accessors
 * merely read it, so that call has to come first. An exit handler removes the directory again if
 * it is empty.
 */
#include "output/aside_directory.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "output/fatal_signals.h"
#include "output/path_walk.h"
#include "output/result_file.h"
#include "text/quoted_text.h"

// Writes count letters or digits and no terminating null; count must not exceed 16, the size of
// the byte buffer. If getrandom fails or delivers fewer bytes, all of them are made from clock,
// process id and a call counter instead.
void fill_random(char* x, std::size_t count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[16] = {};
    if (::getrandom(bytes, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
        static unsigned long long count_so_far = 0;
        struct timespec now {};
        (void)::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                                  (static_cast<unsigned long long>(::getpid()) << 32) ^ ++count_so_far;
        for (std::size_t k = 0; k < count; ++k, seed = seed * 6364136223846793005ULL + 1) {
            bytes[k] = static_cast<unsigned char>(seed >> 56);
        }
    }
    // The 62 characters are indexed by remainder: byte 200 gives 200 - 186 = 14, the letter 'o'.
    for (std::size_t k = 0; k < count; ++k) x[k] = letters[bytes[k] % (sizeof letters - 1)];
}

namespace {

struct AsideDirectory {
    int fd = -1;
    char path[PATH_MAX] = {};  // absolute
    bool tried = false;
    int error = 0;     // why there is none, once tried
    std::string note;  // a place passed over, and why
};
AsideDirectory aside_directory;

// A directory without the sticky bit must belong to the effective user and be closed to writing by
// group and others: an own 0755 passes, an own 0775 does not.
bool safe_place(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return false;
    if (sticky(st)) return true;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void remove_empty_aside_directory() {
    // The descriptor is the test because the path may still hold the name of a failed attempt.
    if (aside_directory.fd >= 0) (void)::rmdir(aside_directory.path);  // fails while it holds a result
}

// Makes "PLACE/trajectory-results.XXXXXX" (mode 0700) through a descriptor
// of PLACE and opens it; false with errno set when it cannot.
bool make_aside_directory_in(const char* place) {
    // The check and the creation both go through this descriptor, so they concern the same
    // directory even if the path is renamed meanwhile.
    const int place_fd = ::open(place, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place_fd < 0) return false;
    struct stat st {};
    if (::fstat(place_fd, &st) != 0) {
        // Saved because close may overwrite errno, which the caller reads.
        const int error = errno;
        (void)::close(place_fd);
        errno = error;
        return false;
    }
    if (!safe_place(st)) {
        (void)::close(place_fd);
        errno = EPERM;
        return false;
    }
    char name[] = "trajectory-results.XXXXXX";
    // sizeof counts the terminating null, so 26 - 7 = 19 is the index of the first X.
    char* const x = name + sizeof name - 7;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_random(x, 6);
        const int n = std::snprintf(aside_directory.path, sizeof aside_directory.path, "%s%s%s", place,
                                    place[std::strlen(place) - 1] == '/' ? "" : "/", name);
        // snprintf returns the length without the null, so n equal to PATH_MAX already means a
        // truncated path.
        if (n < 0 || n >= PATH_MAX) {
            (void)::close(place_fd);
            errno = ENAMETOOLONG;
            return false;
        }
        InterruptsHeld held;  // made and remembered as one
        if (::mkdirat(place_fd, name, 0700) != 0) {
            // Only a name already taken is worth another draw; other errors end the search.
            if (errno == EEXIST) continue;
            const int error = errno;
            (void)::close(place_fd);
            errno = error;
            return false;
        }
        const int fd = ::openat(place_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        struct stat made {};
        // Anything else than the directory just made (the user's, 0700) is
        // someone else's doing: not used.
        if (fd < 0 || ::fstat(fd, &made) != 0 || made.st_uid != ::geteuid() ||
            (made.st_mode & 0777) != 0700) {
            if (fd >= 0) (void)::close(fd);
            (void)::close(place_fd);
            errno = fd < 0 ? error : EPERM;
            return false;
        }
        (void)::close(place_fd);
        // Setting the descriptor marks success: later calls to have_aside_directory() return at
        // once.
        aside_directory.fd = fd;
        (void)remember_directory(aside_directory.path);  // removed by the clean-up while empty
        (void)std::atexit(remove_empty_aside_directory);
        return true;
    }
    (void)::close(place_fd);
    errno = EEXIST;
    return false;
}

}  // namespace

bool have_aside_directory() {
    if (aside_directory.fd >= 0) return true;
    if (aside_directory.tried) {
        errno = aside_directory.error;
        return false;
    }
    aside_directory.tried = true;
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored without a note, and "/tmp" is left to the attempt below.
    if (tmpdir != nullptr && tmpdir[0] == '/' && std::strcmp(tmpdir, "/tmp") != 0) {
        if (make_aside_directory_in(tmpdir)) return true;
        const int error = errno;
        aside_directory.note = "$TMPDIR is " + quoted(tmpdir, PATH_MAX) +
                               (error == EPERM ? std::string(", a directory other users may change")
                                               : std::string(": ") + std::strerror(error)) +
                               "; the new files are kept under /tmp instead";
    }
    if (make_aside_directory_in("/tmp")) return true;
    // Kept so that later calls fail with the same errno without trying again.
    aside_directory.error = errno == EPERM ? EACCES : errno;
    errno = aside_directory.error;
    return false;
}

int aside_directory_fd() { return aside_directory.fd; }

// Meaningful only after have_aside_directory() has returned true.
const char* aside_directory_path() { return aside_directory.path; }

std::string aside_directory_note() { return aside_directory.note; }
