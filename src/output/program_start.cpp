#include "output/program_start.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "output/fatal_signals.h"
#include "system/write_all.h"
#include "terminal/error_sink.h"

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
    let_abort_end_quietly();  // said and cleaned up already
    std::abort();
}

// With a hard CPU-time limit the kernel kills at once (SIGKILL) when the
// limit is reached: no clean-up could run. SIGXCPU must come first. A soft
// limit below the hard one does it where there is a second to spare;
// below two seconds a CPU-time timer of the process does, a quarter of
// the limit before it.
void leave_room_below_the_cpu_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    if (limit.rlim_max == RLIM_INFINITY) return;
    if (limit.rlim_max >= 2) {
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max - 1;
            (void)::setrlimit(RLIMIT_CPU, &limit);  // lowering a soft limit is always allowed
        }
        return;
    }
    // The kernel takes a limit of 0 as 1 second.
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer{};
    struct itimerspec when {};
    when.it_value.tv_nsec = 750'000'000;
    if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0 ||
        ::timer_settime(timer, 0, &when, nullptr) != 0) {
        ErrorSink{started_as}.say("cannot set a timer before the CPU-time limit (", std::strerror(errno),
                                  "); should it run out, hidden temporary files stay behind");
    }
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
