#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Where a name leads: its symlinks followed part by part as the kernel
// follows them, with protected_symlinks applied to each, and the pieces of
// a path the result files take apart.

// Where a name ends up once its links are followed.
enum class Found { absent_or_regular, stream, refused, failed };

// Follows `name` through every symlink on its way, part by part, as the
// kernel does and with protected_symlinks applied to each link, to the
// file it stands for (which may be absent), left in `out` (PATH_MAX
// bytes); its directory part then holds no link. A link in /proc (a
// descriptor's, as /dev/stdout is) at the end of the path is not followed
// by its text: what it opens is a stream. Failed with errno set.
Found follow_links(const char* name, char* out);

// `text` into `to` of `size` bytes; false with ENAMETOOLONG where it does
// not fit.
bool copy_text(char* to, std::size_t size, const char* text);

// The length of the directory part of `path`, its last slash included.
std::size_t directory_length(const char* path);

// The directory that holds `path`: its part up to the last slash, or "."
// for a bare name.
std::string directory_of(const char* path);

// `path` from the root: as it is, or after the current directory.
std::string absolute(const char* path);

// Whether `directory` (empty: the current one) is in /proc.
bool in_proc(const std::string& directory);

bool sticky(const struct stat& dir);
