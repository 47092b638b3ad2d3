#include "output/old_metadata.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

mode_t usual_mode_for_new_files() {
    const mode_t mask = ::umask(0);  // the only way to read it
    (void)::umask(mask);
    return 0666 & ~mask;
}

bool take_old_metadata(int fd, const char* target) {
    struct stat old {};
    if (::lstat(target, &old) != 0 || !S_ISREG(old.st_mode)) {
        return ::fchmod(fd, usual_mode_for_new_files()) == 0;
    }
    // The owner where permitted, else the group alone where permitted;
    // what could not be given shows in the fstat below.
    const bool owned =
        ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    (void)owned;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    if (::fchmod(fd, mode) != 0) return false;
    // POSIX ACLs are the attribute system.posix_acl_access: set after the
    // mode, which they refine.
    const ssize_t list_size = ::llistxattr(target, nullptr, 0);
    if (list_size <= 0) return true;
    std::vector<char> names(static_cast<std::size_t>(list_size));
    const ssize_t listed = ::llistxattr(target, names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < listed;) {
        const char* attribute = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(attribute)) + 1;
        const ssize_t size = ::lgetxattr(target, attribute, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::lgetxattr(target, attribute, value.data(), value.size());
        if (got >= 0) (void)::fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(got), 0);
    }
    return true;
}
