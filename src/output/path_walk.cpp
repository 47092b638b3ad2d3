#include "output/path_walk.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

bool copy_text(char* to, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(to, text, length + 1);
    return true;
}

std::size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

std::string directory_of(const char* path) {
    const std::size_t length = directory_length(path);
    return length == 0 ? std::string(".") : std::string(path, length);
}

std::string absolute(const char* path) {
    if (path[0] == '/') return path;
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return path;
    std::string whole = here;
    if (whole.back() != '/') whole += '/';
    return whole + path;
}

bool in_proc(const std::string& directory) {
    struct statfs fs {};
    return ::statfs(directory.empty() ? "." : directory.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool sticky(const struct stat& dir) { return (dir.st_mode & S_ISVTX) != 0; }

namespace {

// protected_symlinks: in a sticky world-writable directory a link is
// followed only when it is the user's or the directory owner's.
bool link_refused(const struct stat& link, const struct stat& dir) {
    return sticky(dir) && (dir.st_mode & S_IWOTH) != 0 && link.st_uid != ::geteuid() &&
           link.st_uid != dir.st_uid;
}

std::string joined(const std::string& directory, const std::string& part) {
    if (directory.empty()) return part;
    return directory.back() == '/' ? directory + part : directory + "/" + part;
}

// `directory` without its last part: a path without links, so ".." is its
// parent (or, where it has no last part left, one more "..").
void go_up(std::string& directory) {
    if (directory == "/") return;
    const std::size_t slash = directory.rfind('/');
    const std::string last = slash == std::string::npos ? directory : directory.substr(slash + 1);
    if (directory.empty() || last == "..") {
        directory = joined(directory, "..");
    } else if (slash == std::string::npos) {
        directory.clear();
    } else {
        directory.erase(slash == 0 ? 1 : slash);
    }
}

// Pushes the parts of `path` on `pending`, the first part last (on top).
void push_parts(std::vector<std::string>& pending, const char* path) {
    std::vector<std::string> parts;
    for (const char* p = path; *p != '\0';) {
        const char* slash = std::strchr(p, '/');
        const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - p) : std::strlen(p);
        if (length > 0) parts.emplace_back(p, length);
        p += length;
        if (*p == '/') ++p;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Where a walk along a path stands: the directories resolved so far (no
// link among them), the parts still to go (the next one last) and the
// links followed.
struct LinkWalk {
    std::string resolved;
    std::vector<std::string> pending;
    int hops = 0;
};

// The link at `path` (`st` its lstat) on the walk: refused where
// protected_symlinks would refuse it; at the end of the path (`at_the_end`)
// a descriptor's link in /proc is the stream it stands for, left in `out`;
// otherwise its text goes on the walk. What the walk found where it ends
// here; none where it goes on.
std::optional<Found> through_link(const std::string& path, const struct stat& st, bool at_the_end,
                                  LinkWalk& walk, char* out) {
    struct stat dir {};
    if (::stat(walk.resolved.empty() ? "." : walk.resolved.c_str(), &dir) != 0) return Found::failed;
    if (link_refused(st, dir)) return Found::refused;
    if (at_the_end && in_proc(walk.resolved)) {
        struct stat opened {};
        if (::stat(path.c_str(), &opened) != 0) return Found::failed;
        if (S_ISDIR(opened.st_mode)) {
            errno = EISDIR;
            return Found::failed;
        }
        return copy_text(out, PATH_MAX, path.c_str()) ? Found::stream : Found::failed;
    }
    if (++walk.hops > 40) {
        errno = ELOOP;
        return Found::failed;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return Found::failed;
    link[n] = '\0';
    if (link[0] == '/') walk.resolved = "/";
    push_parts(walk.pending, link);
    if (walk.pending.empty() && link[0] != '/') {
        errno = ENOENT;  // an empty link leads nowhere
        return Found::failed;
    }
    return std::nullopt;
}

}  // namespace

Found follow_links(const char* name, char* out) {
    if (name[0] == '\0') {
        errno = ENOENT;
        return Found::failed;
    }
    const bool names_a_directory = name[std::strlen(name) - 1] == '/';
    LinkWalk walk;
    std::string& resolved = walk.resolved;
    std::vector<std::string>& pending = walk.pending;
    resolved = name[0] == '/' ? "/" : "";
    push_parts(pending, name);
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            go_up(resolved);
            continue;
        }
        const std::string path = joined(resolved, part);
        if (path.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return Found::failed;
        }
        const bool last = pending.empty();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || !last) return Found::failed;
            if (names_a_directory) {
                errno = EISDIR;
                return Found::failed;
            }
            return copy_text(out, PATH_MAX, path.c_str()) ? Found::absent_or_regular : Found::failed;
        }
        if (S_ISLNK(st.st_mode)) {
            const bool at_the_end = last && !names_a_directory;
            if (const std::optional<Found> found = through_link(path, st, at_the_end, walk, out))
                return *found;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            resolved = path;
            continue;
        }
        if (!last || names_a_directory) {
            errno = ENOTDIR;
            return Found::failed;
        }
        if (!copy_text(out, PATH_MAX, path.c_str())) return Found::failed;
        return S_ISREG(st.st_mode) ? Found::absent_or_regular : Found::stream;
    }
    errno = EISDIR;  // the name ends at a directory ("/", "." or "d/..")
    return Found::failed;
}
