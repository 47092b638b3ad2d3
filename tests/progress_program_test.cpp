// The progress line, end to end: on a terminal the runs keep one line up to
// date and erase it; the files are the same with or without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "test_support.h"

namespace {

using namespace program_fixture;
using test_support::same_text;

// How a run on a terminal goes.
struct OnATerminal {
    rlim_t file_size_limit = RLIM_INFINITY;  // bytes its files cannot grow past
    unsigned short columns = 0;              // the terminal's width, if set
    // Held still as soon as its first run begins (its first temporary
    // file is there) while its clock is moved on 0.7 s, so that the runs
    // take longer than the line's delay whatever the machine's speed.
    bool held_at_the_start = false;
    bool interrupted_while_the_line_stands = false;
};

bool a_run_has_begun(const fs::path& dir) {
    return std::any_of(
        fs::directory_iterator(dir), fs::directory_iterator(),
        [](const fs::directory_entry& entry) { return entry.path().filename().string().front() == '.'; });
}

// Moves the program's monotonic clock to `nanoseconds` past the system's.
bool move_clock(const fs::path& clock, std::int64_t nanoseconds) {
    const int fd = ::open(clock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        ::pwrite(fd, &nanoseconds, sizeof nanoseconds, 0) == static_cast<ssize_t>(sizeof nanoseconds);
    return ::close(fd) == 0 && written;
}

// Runs the program in `dir` with its standard error on a new terminal and
// returns what the terminal showed.
std::string run_on_a_terminal(const fs::path& root, const fs::path& dir, const std::string& input,
                              const OnATerminal& how = {}) {
    write_file(root / "stdin", input);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "(no terminal)";
    const char* slave_name = ptsname(master);
    if (slave_name == nullptr) return "(no terminal)";
    const std::string slave = slave_name;
    if (how.columns != 0) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = how.columns;
        if (ioctl(master, TIOCSWINSZ, &size) != 0) return "(no window size)";
    }
    const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return "(no terminal)";
    test_support::ChildSetup setup;
    setup.argv = {TRAJECTORY_BINARY};
    setup.dir = dir;
    setup.stdin_file = root / "stdin";
    setup.stdout_file = root / "stdout";
    setup.stderr_fd = terminal;
    setup.file_size = how.file_size_limit;
    // Its clock the test's: the hold below lets time pass at once.
    const fs::path clock = root / "moved-clock";
    if (!move_clock(clock, 0)) return "(no clock)";
    setup.environment = {std::string("LD_PRELOAD=") + MOVED_CLOCK_LIBRARY,
                         "MOVED_CLOCK_FILE=" + clock.string()};
#ifdef TRAJECTORY_SANITIZED
    // The sanitizers' runtime is then not the first library loaded.
    const char* const asan = std::getenv("ASAN_OPTIONS");
    setup.environment.push_back(std::string("ASAN_OPTIONS=") +
                                (asan != nullptr ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
#endif
    const pid_t pid = test_support::start_child(setup).pid;
    close(terminal);
    if (pid < 0) return "(not started)";
    std::string shown;
    char block[4096];
    bool to_hold = how.held_at_the_start;
    bool to_interrupt = how.interrupted_while_the_line_stands;
    std::size_t shown_before_the_hold = 0;
    for (;;) {
        if (to_hold && a_run_has_begun(dir)) {
            (void)kill(pid, SIGSTOP);
            if (!move_clock(clock, 700'000'000)) (void)kill(pid, SIGKILL);
            (void)kill(pid, SIGCONT);
            to_hold = false;
            shown_before_the_hold = shown.size();
        }
        if (to_interrupt && !to_hold &&
            shown.find("\r\x1b[Krun ", shown_before_the_hold) != std::string::npos) {
            (void)kill(pid, SIGINT);
            to_interrupt = false;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, to_hold ? 0 : 100) > 0) {
            const ssize_t n = read(master, block, sizeof block);
            if (n > 0) {
                shown.append(block, static_cast<std::size_t>(n));
                continue;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    // What the terminal still holds after the program ended.
    (void)fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n = 0; (n = read(master, block, sizeof block)) > 0;)
        shown.append(block, static_cast<std::size_t>(n));
    close(master);
    return shown;
}

TEST_F(Program, OnATerminalRunsShorterThanHalfASecondLeaveNoLine) {
    const std::string shown = run_on_a_terminal(root, dir, "0.0001 45 1 0.1 10\n");
    EXPECT_EQ(shown, "");
    EXPECT_EQ(read_file(root / "stdout"), console_of_a_full_run);
}

TEST_F(Program, OnATerminalEachRunShowsItsProgressAndErasesIt) {
    // 1.4 million points a run, held still as the first one begins: the
    // line is drawn in every run, and changes no file.
    const std::string job = "1e-6 45 1 0.1 10\n";
    run(job);
    std::vector<std::string> plain;
    plain.reserve(static_cast<std::size_t>(file_count));
    for (int k = 0; k < file_count; ++k) plain.push_back(file(k));
    OnATerminal how;
    how.held_at_the_start = true;
    const std::string shown = run_on_a_terminal(root, dir, job, how);
    for (int k = 0; k < file_count; ++k) {
        const std::string line = "\r\x1b[Krun " + std::to_string(k + 1) + " of " +
                                 std::to_string(file_count) + " (" + file_names[k] + "): ";
        EXPECT_NE(shown.find(line), std::string::npos) << "run " << k + 1 << " in " << shown;
        EXPECT_TRUE(same_text(file(k), plain[k])) << file_names[k];
    }
    EXPECT_NE(shown.find(" M points, "), std::string::npos) << shown;
    // Each line is erased, and nothing else is written there.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
    EXPECT_EQ(read_file(root / "stdout"), console_of_a_full_run);
}

TEST_F(Program, OnATerminalTheProgressLineIsErasedBeforeAWriteFailure) {
    // Each file stops at 20 MB, two thirds of its way: past the first run
    // the line stands when the write fails, and goes before the message.
    OnATerminal how;
    how.file_size_limit = 20'000'000;
    how.held_at_the_start = true;
    const std::string shown = run_on_a_terminal(root, dir, "1e-6 45 1 0.1 10\n", how);
    for (int k = 0; k < file_count; ++k) {
        const std::string message =
            std::string("trajectory: cannot write \"") + file_names[k] + "\": File too large";
        const std::size_t at = shown.find(message);
        ASSERT_NE(at, std::string::npos) << shown;
        if (k > 0 || at > 0) {
            EXPECT_EQ(shown.substr(at - 4, 4), "\r\x1b[K")
                << "the line before " << file_names[k] << "'s message";
        }
    }
}

TEST_F(Program, OnANarrowTerminalTheProgressLineIsClippedToItsWidth) {
    OnATerminal how;
    how.columns = 50;
    how.held_at_the_start = true;
    const std::string shown = run_on_a_terminal(root, dir, "1e-6 45 1 0.1 10\n", how);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = shown.find("\r\x1b[Krun ", at)) != std::string::npos; ++at) {
        const std::size_t end = shown.find('\r', at + 1);
        const std::string line =
            shown.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        EXPECT_LE(line.size(), 49U) << line;
        ++lines;
    }
    EXPECT_GE(lines, 4U) << shown;
    EXPECT_NE(shown.find("\r\x1b[Krun 1 of 4 (For method without resistanc"), std::string::npos) << shown;
}

// An interrupt while the line stands: the note takes the line's place, and
// no part of the line (nor the terminal's "^C" after it) stays on screen.
TEST_F(Program, OnATerminalAnInterruptsNoteErasesTheProgressLine) {
    OnATerminal how;
    how.held_at_the_start = true;
    how.interrupted_while_the_line_stands = true;
    const std::string shown = run_on_a_terminal(root, dir, "1e-6 45 1 0.1 10\n", how);
    const std::string note =
        "trajectory: interrupted; the trajectory files are as they were\r\n";  // the terminal adds the CR
    ASSERT_GE(shown.size(), note.size() + 4) << shown;
    EXPECT_EQ(shown.substr(shown.size() - note.size() - 4), "\r\x1b[K" + note) << shown;
}

}  // namespace
