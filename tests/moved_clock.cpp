// A monotonic clock that a test moves, preloaded into a program it runs:
// CLOCK_MONOTONIC as the system has it, plus the nanoseconds (an int64 in
// this machine's order) that the file named by MOVED_CLOCK_FILE holds.
// The test rewrites the file to let time pass for the program at once,
// instead of waiting for it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using ClockFunction = int (*)(clockid_t, timespec*);

std::int64_t moved_nanoseconds() {
    const char* const file = std::getenv("MOVED_CLOCK_FILE");
    if (file == nullptr) return 0;
    const int kept_errno = errno;  // the caller sees the clock's errno only
    std::int64_t moved = 0;
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::pread(fd, &moved, sizeof moved, 0) != static_cast<ssize_t>(sizeof moved)) moved = 0;
        (void)::close(fd);
    }
    errno = kept_errno;
    return moved;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    static const auto system_clock = reinterpret_cast<ClockFunction>(::dlsym(RTLD_NEXT, "clock_gettime"));
    if (system_clock == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system_clock(clock, now);
    if (result != 0 || clock != CLOCK_MONOTONIC) return result;
    constexpr std::int64_t second = 1'000'000'000;
    const std::int64_t nanoseconds = std::int64_t{now->tv_nsec} + moved_nanoseconds();
    now->tv_sec += static_cast<time_t>(nanoseconds / second);
    now->tv_nsec = static_cast<long>(nanoseconds % second);
    return 0;
}
