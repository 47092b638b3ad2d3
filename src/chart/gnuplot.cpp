#include "chart/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "output/fatal_signals.h"
#include "text/quoted_text.h"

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
// A failed exec is told back on `exec_error_fd` (closed by a successful
// one): gnuplot missing is not gnuplot failing.
[[noreturn]] void exec_failed(int exec_error_fd) {
    const int error = errno;
    const ssize_t told = ::write(exec_error_fd, &error, sizeof error);  // untold, the parent says "failed"
    (void)told;
    _exit(127);
}

[[noreturn]] void become_gnuplot(int script_fd, int chart_fd, int said_fd, int exec_error_fd, pid_t parent,
                                 const sigset_t& mask) {
    // gnuplot does not outlive this program, however it ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(126);
    reset_fatal_signals_to_default();
    (void)::signal(SIGPIPE, SIG_DFL);  // ignored here, so that failed writes show as failures
    (void)::signal(SIGXFSZ, SIG_DFL);
    (void)::sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (::dup2(chart_fd, 1) < 0 || ::dup2(said_fd, 2) < 0) _exit(126);
    // gnuplot reads a script on its standard input a byte per system call
    // (a megabyte of data takes half a second of them) but a script named
    // as its argument through stdio's buffer: the pipe is named as
    // descriptor 3. Where /dev/fd is missing, standard input does it.
    const bool as_descriptor_3 = script_fd == 3 ? ::fcntl(3, F_SETFD, 0) == 0 : ::dup2(script_fd, 3) == 3;
    if (as_descriptor_3 && ::access("/dev/fd/3", R_OK) == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // only its copy on 0 stays
        if (nothing < 0 || ::dup2(nothing, 0) < 0) exec_failed(exec_error_fd);
        ::execlp("gnuplot", "gnuplot", "/dev/fd/3", static_cast<char*>(nullptr));
    } else {
        if (::dup2(script_fd, 0) < 0) exec_failed(exec_error_fd);
        ::execlp("gnuplot", "gnuplot", static_cast<char*>(nullptr));
    }
    exec_failed(exec_error_fd);
}

bool starts_with(const std::string& text, const char* head, std::size_t length) {
    return text.size() >= length && text.compare(0, length, head, length) == 0;
}

// `text` less the white space at its end.
std::string_view without_trailing_space(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 &&
           (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string_view(text).substr(0, end);
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Charts are small; a larger output is no chart of ours.
constexpr std::size_t largest_chart = std::size_t{256} << 20;

// Of what gnuplot says on its standard error, this much is kept.
constexpr std::size_t longest_said = 4096;

// The last thing gnuplot said, for a message of ours: its words without the
// script's name and line ("/dev/fd/3" line 26: ), which mean nothing to the
// user, and shown safely.
std::string last_said(const std::string& said) {
    std::string_view text = without_trailing_space(said);
    const std::size_t start = text.rfind('\n');
    text = start == std::string_view::npos ? text : text.substr(start + 1);
    const std::size_t script_mark = text.find(" line ");
    if (!text.empty() && text.front() == '"' && script_mark != std::string_view::npos) {
        const std::size_t colon = text.find(": ", script_mark);
        if (colon != std::string_view::npos) text = text.substr(colon + 2);
    }
    if (text.empty()) return "";
    return ": gnuplot says " + quoted(text, 200);
}

// An SVG's document title, which gnuplot always sets to its own name.
void set_svg_title(std::string& chart, const std::string& title) {
    static const std::string gnuplots = "<title>Gnuplot</title>";
    const std::size_t at = chart.find(gnuplots);
    if (at == std::string::npos) return;
    std::string escaped;
    for (const char c : title) {
        if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else if (c == '&') {
            escaped += "&amp;";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            escaped += ' ';
        } else {
            escaped += c;
        }
    }
    chart.replace(at, gnuplots.size(), "<title>" + escaped + "</title>");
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
    std::string q = "\"";
    for (const char c : text) {
        if (c == '"') {
            q += "\\042";
        } else if (c == '\\') {
            q += "\\134";
        } else if (c == '\'') {
            q += "\\047";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            q += ' ';
        } else {
            q += c;
        }
    }
    return q + "\"";
}

bool is_whole_chart(const std::string& chart, ChartFormat format) {
    switch (format) {
        case ChartFormat::png: {
            static const char signature[] = "\x89PNG\r\n\x1a\n";
            static const char closing[] = "\0\0\0\0IEND\xae\x42\x60\x82";
            return starts_with(chart, signature, 8) && chart.size() >= 20 &&
                   chart.compare(chart.size() - 12, 12, closing, 12) == 0;
        }
        case ChartFormat::pdf:
            return starts_with(chart, "%PDF-", 5) && ends_with(without_trailing_space(chart), "%%EOF");
        case ChartFormat::svg:
            return chart.find("<svg") != std::string::npos &&
                   ends_with(without_trailing_space(chart), "</svg>");
    }
    return false;
}

namespace {

// A running gnuplot: its process and this side's ends of its pipes (-1
// once closed), and why it did not start, if it did not.
struct Gnuplot {
    pid_t pid = -1;
    int script_fd = -1;  // its standard input (or descriptor 3)
    int chart_fd = -1;   // its standard output
    int said_fd = -1;    // its standard error
    int start_error = 0;
};

// Starts gnuplot with its three pipes. Returns what went wrong, or an
// empty text; an exec that failed (gnuplot missing) is not that but the
// process's start_error.
std::string start_gnuplot(Gnuplot& g) {
    int to_gnuplot[2] = {-1, -1};
    int from_gnuplot[2] = {-1, -1};
    int gnuplot_said[2] = {-1, -1};
    int exec_error[2] = {-1, -1};
    const auto close_all = [&] {
        close_both(to_gnuplot);
        close_both(from_gnuplot);
        close_both(gnuplot_said);
        close_both(exec_error);
    };
    if (::pipe2(to_gnuplot, O_CLOEXEC) != 0 || ::pipe2(from_gnuplot, O_CLOEXEC) != 0 ||
        ::pipe2(gnuplot_said, O_CLOEXEC) != 0 || ::pipe2(exec_error, O_CLOEXEC) != 0) {
        std::string error = system_failure("cannot start gnuplot");
        close_all();
        return error;
    }
    {
        // The child must not run this program's clean-up on a signal that
        // comes before it has become gnuplot.
        sigset_t all, before;
        (void)sigfillset(&all);
        (void)::sigprocmask(SIG_BLOCK, &all, &before);
        const pid_t parent = ::getpid();
        g.pid = ::fork();
        if (g.pid == 0)
            become_gnuplot(to_gnuplot[0], from_gnuplot[1], gnuplot_said[1], exec_error[1], parent, before);
        const int fork_error = errno;
        (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = fork_error;
    }
    if (g.pid < 0) {
        std::string error = system_failure("cannot start gnuplot");
        close_all();
        return error;
    }
    (void)::close(to_gnuplot[0]);
    (void)::close(from_gnuplot[1]);
    (void)::close(gnuplot_said[1]);
    (void)::close(exec_error[1]);
    to_gnuplot[0] = from_gnuplot[1] = gnuplot_said[1] = exec_error[1] = -1;

    // Did gnuplot start? The exec closes the pipe, a failure writes its
    // reason into it.
    for (;;) {
        const ssize_t r = ::read(exec_error[0], &g.start_error, sizeof g.start_error);
        if (r >= 0 || errno != EINTR) {
            if (r != static_cast<ssize_t>(sizeof g.start_error)) g.start_error = 0;
            break;
        }
    }
    close_both(exec_error);
    g.script_fd = to_gnuplot[1];
    g.chart_fd = from_gnuplot[0];
    g.said_fd = gnuplot_said[0];
    return "";
}

using Deadline = std::chrono::steady_clock::time_point;

int milliseconds_left(Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// What came of handing gnuplot its script.
struct Exchange {
    std::string chart;
    std::string said;  // gnuplot's standard error, its warnings and errors
    bool script_whole = true;
    bool timed_out = false;
    int read_error = 0;
};

// What gnuplot said as it ended, without waiting for more; its pipe
// closed.
void take_last_words(Gnuplot& g, std::string& said) {
    (void)::fcntl(g.said_fd, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (said.size() < longest_said) {
        const ssize_t r = ::read(g.said_fd, buffer, std::min(sizeof buffer, longest_said - said.size()));
        if (r <= 0) break;
        said.append(buffer, static_cast<std::size_t>(r));
    }
    (void)::close(g.said_fd);
    g.said_fd = -1;
}

// Writes the script while reading the chart and what gnuplot says, so
// that neither side waits on a full pipe, until the chart's pipe closes,
// the chart grows past any chart's size, or the deadline. Closes every
// pipe.
Exchange exchange_with(Gnuplot& g, const std::string& script, Deadline deadline) {
    Exchange e;
    (void)::fcntl(g.script_fd, F_SETFL, O_NONBLOCK);  // a blocking write would only be slower
    std::size_t sent = 0;
    bool chart_open = g.start_error == 0;
    char buffer[1 << 16];
    while (chart_open) {
        // A descriptor below 0 is left out by poll.
        pollfd fds[3] = {{g.chart_fd, POLLIN, 0}, {g.script_fd, POLLOUT, 0}, {g.said_fd, POLLIN, 0}};
        const int n = ::poll(fds, 3, milliseconds_left(deadline));
        if (n == 0) {
            e.timed_out = true;
            break;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            e.read_error = errno;
            break;
        }
        if (g.script_fd >= 0 && fds[1].revents != 0) {
            const ssize_t w = ::write(g.script_fd, script.data() + sent, script.size() - sent);
            if (w > 0) sent += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == script.size()) {
                e.script_whole = sent == script.size();
                (void)::close(g.script_fd);
                g.script_fd = -1;
            }
        }
        if (g.said_fd >= 0 && fds[2].revents != 0) {
            const ssize_t r = ::read(g.said_fd, buffer, sizeof buffer);
            if (r > 0) {
                e.said.append(buffer, std::min(static_cast<std::size_t>(r),
                                               longest_said - std::min(longest_said, e.said.size())));
            } else if (r == 0 || errno != EINTR) {
                (void)::close(g.said_fd);
                g.said_fd = -1;
            }
        }
        if (fds[0].revents != 0) {
            const ssize_t r = ::read(g.chart_fd, buffer, sizeof buffer);
            if (r > 0) {
                if (e.chart.size() + static_cast<std::size_t>(r) > largest_chart) {
                    e.read_error = EFBIG;
                    break;
                }
                e.chart.append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                if (r < 0) e.read_error = errno;
                chart_open = false;
            }
        }
    }
    if (g.script_fd >= 0) (void)::close(g.script_fd);
    (void)::close(g.chart_fd);  // gnuplot still writing then fails and ends
    g.script_fd = g.chart_fd = -1;
    if (g.said_fd >= 0) take_last_words(g, e.said);
    return e;
}

// Waits for gnuplot to end, killing it at the deadline (or at once, if the
// exchange timed out, which then stays so). Returns false where waiting
// itself failed.
bool wait_for(const Gnuplot& g, Deadline deadline, bool& timed_out, int& status) {
    for (;;) {
        const pid_t done = ::waitpid(g.pid, &status, WNOHANG);
        if (done == g.pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (done == 0 && (timed_out || milliseconds_left(deadline) == 0)) {
            timed_out = true;
            (void)::kill(g.pid, SIGKILL);
            while (::waitpid(g.pid, &status, 0) < 0 && errno == EINTR) {
            }
            return true;
        }
        if (done == 0) ::usleep(10000);
    }
}

// What went wrong in a run of gnuplot that ended with `status`, or an
// empty text where it drew a whole chart of `format`.
std::string failure_of(const Gnuplot& g, const Exchange& e, int status, ChartFormat format) {
    if (g.start_error == ENOENT) {
        return "gnuplot is not installed; on Debian or Ubuntu: sudo apt-get install gnuplot-nox";
    }
    if (g.start_error != 0) return std::string("cannot start gnuplot: ") + std::strerror(g.start_error);
    if (e.timed_out) {
        return "gnuplot did not finish within " + std::to_string(gnuplot_time_limit_seconds) +
               " seconds; stopped";
    }
    if (e.read_error == EFBIG) return "gnuplot's output is larger than any chart; left out";
    if (e.read_error != 0) return std::string("cannot read gnuplot's chart: ") + std::strerror(e.read_error);
    if (WIFSIGNALED(status))
        return std::string("gnuplot was ended by signal ") + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "gnuplot failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")" + last_said(e.said);
    }
    // What it drew decides, whether or not it read its script to the end
    // before it left.
    if (!is_whole_chart(e.chart, format)) return "gnuplot's output is not a whole chart; left out";
    if (!e.script_whole) return "gnuplot stopped reading its script; the chart is left out";
    // Its warnings on a whole chart are for the script's authors, not
    // the user: they are not shown.
    return "";
}

}  // namespace

std::string render_with_gnuplot(const std::string& script, ChartFormat format, ResultFile& out,
                                const std::string& document_title) {
    Gnuplot gnuplot;
    std::string failure = start_gnuplot(gnuplot);
    if (!failure.empty()) return failure;
    // Everything waits at most until the time limit.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(gnuplot_time_limit_seconds);
    Exchange exchange = exchange_with(gnuplot, script, deadline);
    int status = 0;
    if (!wait_for(gnuplot, deadline, exchange.timed_out, status))
        return system_failure("cannot wait for gnuplot");
    failure = failure_of(gnuplot, exchange, status, format);
    if (!failure.empty()) return failure;
    if (format == ChartFormat::svg && !document_title.empty()) set_svg_title(exchange.chart, document_title);
    if (!write_result(out, exchange.chart.data(), exchange.chart.size())) return result_message(out, "write");
    return "";
}
