#include "frontend/trajectory_file.h"

#include <cerrno>
#include <cstring>

void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits) {
    f.name = name;
    f.separator_length = std::strlen(separator);
    if (f.separator_length > sizeof f.separator) f.separator_length = sizeof f.separator;
    std::memset(f.separator, ' ', sizeof f.separator);
    std::memcpy(f.separator, separator, f.separator_length);
    f.min_exponent_digits = min_exponent_digits;
    f.end = f.buffer;
    errno = 0;
    // Text mode: a '\n' becomes the platform's line end.
    f.file = std::fopen(name, "w");
    f.error = f.file == nullptr ? (errno != 0 ? errno : EIO) : 0;
    // The text arrives in blocks of our own buffer's size; a second buffer
    // in the C library would only copy it once more (and should turning it
    // off fail, that copy is all it costs).
    if (f.file != nullptr) (void)std::setvbuf(f.file, nullptr, _IONBF, 0);
}

void flush_buffer(TrajectoryFile& f) {
    const auto size = static_cast<std::size_t>(f.end - f.buffer);
    f.end = f.buffer;
    if (f.error != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(f.buffer, 1, size, f.file) != size) f.error = errno != 0 ? errno : EIO;
}

bool close_trajectory_file(TrajectoryFile& f) {
    if (f.file == nullptr) return false;
    flush_buffer(f);
    errno = 0;
    if (std::fflush(f.file) != 0 && f.error == 0) f.error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(f.file) != 0 && f.error == 0) f.error = errno != 0 ? errno : EIO;
    f.file = nullptr;
    return f.error == 0;
}
