#include "chart/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "frontend/quoted_text.h"

namespace {

bool ends_with_lower_case(const std::string& name, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (name.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        char c = name[name.size() - n + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[k]) return false;
    }
    return true;
}

void close_both(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) (void)::close(fd);  // a pipe end: nothing is lost
        fd = -1;
    }
}

std::string system_failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// In the child between fork and exec: the parent's clean-up is not the
// child's (it would remove the parent's files), and gnuplot expects the
// usual dispositions.
[[noreturn]] void become_gnuplot(int script_fd, int chart_fd, const sigset_t& mask) {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) (void)::signal(s, SIG_DFL);
    }
    (void)::signal(SIGPIPE, SIG_DFL);  // ignored here, so that failed writes show as failures
    (void)::signal(SIGXFSZ, SIG_DFL);
    (void)::sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (::dup2(chart_fd, 1) < 0) _exit(126);
    // gnuplot reads a script on its standard input a byte per system call
    // (a megabyte of data takes half a second of them) but a script named
    // as its argument through stdio's buffer: the pipe is named as
    // descriptor 3. Where /dev/fd is missing, standard input does it.
    const bool as_descriptor_3 = script_fd == 3 ? ::fcntl(3, F_SETFD, 0) == 0 : ::dup2(script_fd, 3) == 3;
    if (as_descriptor_3 && ::access("/dev/fd/3", R_OK) == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // only its copy on 0 stays
        if (nothing < 0 || ::dup2(nothing, 0) < 0) _exit(126);
        ::execlp("gnuplot", "gnuplot", "/dev/fd/3", static_cast<char*>(nullptr));
    } else {
        if (::dup2(script_fd, 0) < 0) _exit(126);
        ::execlp("gnuplot", "gnuplot", static_cast<char*>(nullptr));
    }
    _exit(errno == ENOENT ? 127 : 126);
}

}  // namespace

std::optional<ChartFormat> chart_format_of(const std::string& name) {
    if (ends_with_lower_case(name, ".png")) return ChartFormat::png;
    if (ends_with_lower_case(name, ".svg")) return ChartFormat::svg;
    if (ends_with_lower_case(name, ".pdf")) return ChartFormat::pdf;
    return std::nullopt;
}

std::string terminal_line(ChartFormat format, int width, int height) {
    std::ostringstream line;
    switch (format) {
        case ChartFormat::png:
            line << "set terminal pngcairo size " << width << ',' << height
                 << " background rgb 'white' font 'Sans,11'\n";
            break;
        case ChartFormat::svg:
            line << "set terminal svg size " << width << ',' << height
                 << " dynamic background rgb 'white' font 'Sans,11'\n";
            break;
        case ChartFormat::pdf:
            line << "set terminal pdfcairo size " << width / 100.0 << "in," << height / 100.0
                 << "in background rgb 'white' font 'Sans,9'\n";
            break;
    }
    return line.str();
}

std::string gnuplot_string(const std::string& text) {
    std::string q = "'";
    for (const char c : text) {
        if (c == '\'') {
            q += "''";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            q += ' ';
        } else {
            q += c;
        }
    }
    return q + "'";
}

std::string render_with_gnuplot(const std::string& script, ResultFile& out) {
    int to_gnuplot[2] = {-1, -1};
    int from_gnuplot[2] = {-1, -1};
    if (::pipe2(to_gnuplot, O_CLOEXEC) != 0) return system_failure("cannot start gnuplot");
    if (::pipe2(from_gnuplot, O_CLOEXEC) != 0) {
        std::string error = system_failure("cannot start gnuplot");
        close_both(to_gnuplot);
        return error;
    }
    pid_t pid = -1;
    {
        // The child must not run this program's clean-up on a signal that
        // comes before it has become gnuplot.
        sigset_t all, before;
        (void)sigfillset(&all);
        (void)::sigprocmask(SIG_BLOCK, &all, &before);
        pid = ::fork();
        if (pid == 0) become_gnuplot(to_gnuplot[0], from_gnuplot[1], before);
        const int fork_error = errno;
        (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = fork_error;
    }
    if (pid < 0) {
        std::string error = system_failure("cannot start gnuplot");
        close_both(to_gnuplot);
        close_both(from_gnuplot);
        return error;
    }
    (void)::close(to_gnuplot[0]);
    (void)::close(from_gnuplot[1]);
    to_gnuplot[0] = from_gnuplot[1] = -1;

    // The script goes in while the chart comes out: neither side waits on
    // a full pipe.
    int script_fd = to_gnuplot[1];
    const int chart_fd = from_gnuplot[0];
    (void)::fcntl(script_fd, F_SETFL, O_NONBLOCK);  // a blocking write would only be slower
    std::size_t sent = 0;
    bool script_whole = true;
    bool chart_open = true;
    char buffer[1 << 16];
    while (chart_open) {
        pollfd fds[2] = {{chart_fd, POLLIN, 0}, {script_fd, POLLOUT, 0}};
        const int n = ::poll(fds, script_fd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            break;
        }
        if (script_fd >= 0 && fds[1].revents != 0) {
            const ssize_t w = ::write(script_fd, script.data() + sent, script.size() - sent);
            if (w > 0) sent += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == script.size()) {
                script_whole = sent == script.size();
                (void)::close(script_fd);
                script_fd = -1;
            }
        }
        if (fds[0].revents != 0) {
            const ssize_t r = ::read(chart_fd, buffer, sizeof buffer);
            if (r > 0) {
                (void)write_result(out, buffer, static_cast<std::size_t>(r));  // a failure stays in out.error
            } else if (r == 0 || errno != EINTR) {
                chart_open = false;
            }
        }
    }
    if (script_fd >= 0) (void)::close(script_fd);
    (void)::close(chart_fd);  // gnuplot still writing then fails and ends
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return system_failure("cannot wait for gnuplot");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return "gnuplot is not installed; on Debian or Ubuntu: sudo apt-get install gnuplot-nox";
    }
    if (out.error != 0) return "cannot write " + quoted(out.name) + ": " + std::strerror(out.error);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !script_whole) return "gnuplot failed";
    return "";
}
