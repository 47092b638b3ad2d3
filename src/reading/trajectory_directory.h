#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "domain/methods.h"
#include "text/quoted_text.h"

// The directory the tools read the program's four files from: the current
// one, or the one named on the command line. Messages name a file as the
// user would find it: with the directory when one was named.
struct TrajectoryDirectory {
    std::string path = ".";
    bool named = false;
};

inline std::string file_path(const TrajectoryDirectory& d, std::size_t k) {
    return d.path.back() == '/' ? d.path + methods[k].file : d.path + "/" + methods[k].file;
}

inline std::string shown_file(const TrajectoryDirectory& d, std::size_t k) {
    return shown_name(d.named && d.path != "." ? file_path(d, k) : std::string(methods[k].file));
}

// Why the directory cannot be read from, as one message ("cannot read the
// directory "X": REASON"); empty when it is a directory.
inline std::string directory_problem(const TrajectoryDirectory& d) {
    struct stat st {};
    const int error = ::stat(d.path.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error == 0) return "";
    return "cannot read the directory " + ::quoted(d.path, d.path.size()) + ": " + std::strerror(error);
}
