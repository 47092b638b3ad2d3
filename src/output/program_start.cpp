#include "output/program_start.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "common/write_all.h"
#include "output/fatal_signals.h"

namespace {

const char* started_as = "trajectory";

bool open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself: the ones below are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false;
    }
    return true;
}

// The program is ending: a failure here changes nothing.
void say_on_standard_error(const char* text) { (void)write_all(STDERR_FILENO, text, std::strlen(text)); }

// An exception nobody caught, in any thread: out of memory is a message
// and status 1; anything else a program fault, ended as one (abort).
// Either way no temporary file is left.
[[noreturn]] void end_on_uncaught_exception() {
    bool out_of_memory = false;
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (...) {
        }
    }
    if (out_of_memory) end_with_memory_exhausted();
    remove_temporaries_now();
    say_on_standard_error(started_as);
    say_on_standard_error(": internal error\n");
    std::abort();
}

void leave_room_below_the_cpu_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur != limit.rlim_max) return;
    if (limit.rlim_max < 2) {
        // The kernel takes a soft limit of 0 as 1 second: no room at all.
        say_on_standard_error(started_as);
        say_on_standard_error(
            ": a CPU-time limit of one second leaves no time to clean up; "
            "should it run out, hidden temporary files stay behind\n");
        return;
    }
    limit.rlim_cur = limit.rlim_max - 1;
    (void)::setrlimit(RLIMIT_CPU, &limit);  // lowering a soft limit is always allowed
}

}  // namespace

void end_with_memory_exhausted() {
    remove_temporaries_now();
    say_on_standard_error(started_as);
    say_on_standard_error(": memory exhausted\n");
    ::_exit(1);
}

bool start_program(const char* program) {
    started_as = program;
    if (!open_standard_descriptors()) return false;
    (void)std::signal(SIGPIPE, SIG_IGN);  // valid signals: cannot fail
    (void)std::signal(SIGXFSZ, SIG_IGN);
    leave_room_below_the_cpu_limit();
    std::set_terminate(end_on_uncaught_exception);
    return true;
}
