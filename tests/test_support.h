#pragma once

// What the tests share: a temporary directory that cleans up after itself,
// reading and writing whole files, and readable names for the cases of a
// table.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScopedTempDir {
public:
    ScopedTempDir() {
        std::string pattern = (fs::temp_directory_path() / "trajectory-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a temporary directory in " << fs::temp_directory_path();
            return;
        }
        path_ = pattern;
    }
    ~ScopedTempDir() {
        std::error_code ignored;  // nothing to be done about a leftover here
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Two texts the same, or a short account of where they part: the texts of
// a failed run may be hundreds of megabytes, too much for a message.
inline testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const auto excerpt = [at](const std::string& text) {
        std::string part = text.substr(at, 40);
        std::replace(part.begin(), part.end(), '\n', '|');
        return "\"" + part + (text.size() > at + 40 ? "...\"" : "\"");
    };
    return testing::AssertionFailure()
           << actual.size() << " bytes against " << expected.size() << " expected, apart from byte " << at
           << ": " << excerpt(actual) << " against " << excerpt(expected);
}

// The names in `dir`, sorted.
inline std::vector<std::string> sorted_names(const fs::path& dir) {
    std::vector<std::string> names;
    std::transform(fs::directory_iterator(dir), fs::directory_iterator(), std::back_inserter(names),
                   [](const fs::directory_entry& entry) { return entry.path().filename().string(); });
    std::sort(names.begin(), names.end());
    return names;
}

// A test name from a table case: its index and its text, with signs and
// points spelled out and anything else that may not stand in a name made
// an underscore. The same at every build.
inline std::string case_name(std::size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    name += '_';
    for (const char c : text.substr(0, 40)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            name += c;
        } else if (c == '-') {
            name += "minus";
        } else if (c == '+') {
            name += "plus";
        } else if (c == '.') {
            name += "dot";
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// What a command left: its exit status (-1 when a signal ended it) and
// what it wrote.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// The one way the tests run a command: through the shell, in `dir`, with
// `input` on its standard input; its standard output and error are
// gathered in files of their own beside nothing of the test's and read
// back. `command` may hold redirections and pipes of its own.
inline Outcome run_in(const fs::path& dir, const std::string& command, const std::string& input = "") {
    const ScopedTempDir io;
    {
        std::ofstream in(io / "stdin", std::ios::binary);
        in << input;
    }
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } < '" +
                             (io / "stdin").string() + "' > '" + (io / "stdout").string() + "' 2> '" +
                             (io / "stderr").string() + "'";
    const int raw = std::system(line.c_str());
    return {exit_status(raw), read_file(io / "stdout"), read_file(io / "stderr")};
}

// A shell command's exit status (-1 when a signal ended it), run as
// run_in runs it, in the test's directory: for the commands whose output
// says nothing (a check that a tool is there, a mount).
inline int shell_status(const std::string& command) { return run_in(fs::current_path(), command).status; }

// How a test starts a process of its own in the background: what it
// runs, where, with which standard streams and limits.
struct ChildSetup {
    std::vector<std::string> argv;  // argv[0] is the executable's path
    fs::path dir;                   // where it runs; empty: the test's own directory
    fs::path stdin_file;            // empty: the test's standard input
    fs::path stdout_file;           // empty: stdout_fd, else the test's
    fs::path stderr_file;           // empty: stderr_fd, else the test's
    int stdout_fd = -1;             // a descriptor of the test's to be its standard output
    int stderr_fd = -1;
    bool pipe_stdout = false;   // its standard output a pipe, read from Child::out
    bool close_stderr = false;  // started with descriptor 2 closed
    rlim_t cpu_soft = 0;        // a CPU-time limit in seconds; 0: none
    rlim_t cpu_hard = 0;
    rlim_t file_size = RLIM_INFINITY;
    std::vector<std::string> environment;  // NAME=VALUE, set in its environment besides the test's
};

struct Child {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output, with pipe_stdout
};

// The one way the tests start a process and keep it: fork and exec, the
// fatal signals at their defaults and no core dump (SIGQUIT would leave
// one), every descriptor the setup names in place. Returns its pid (-1 when
// it cannot be started) and, with pipe_stdout, the pipe's read end.
inline Child start_child(const ChildSetup& setup) {
    std::vector<char*> argv(setup.argv.size() + 1, nullptr);
    std::transform(setup.argv.begin(), setup.argv.end(), argv.begin(),
                   [](const std::string& a) { return const_cast<char*>(a.c_str()); });
    int out[2] = {-1, -1};
    if (setup.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const auto put = [](const fs::path& file, int flags, int fd) {
            const int opened = ::open(file.c_str(), flags, 0644);
            return opened >= 0 && ::dup2(opened, fd) == fd && ::close(opened) == 0;
        };
        const int to_file = O_WRONLY | O_CREAT | O_TRUNC;
        if ((!setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) ||
            (!setup.stdin_file.empty() && !put(setup.stdin_file, O_RDONLY, 0)) ||
            (!setup.stdout_file.empty() && !put(setup.stdout_file, to_file, 1)) ||
            (setup.stdout_fd >= 0 && ::dup2(setup.stdout_fd, 1) != 1) ||
            (setup.pipe_stdout && ::dup2(out[1], 1) != 1) ||
            (!setup.stderr_file.empty() && !put(setup.stderr_file, to_file, 2)) ||
            (setup.stderr_fd >= 0 && ::dup2(setup.stderr_fd, 2) != 2))
            ::_exit(127);
        if (setup.close_stderr) ::close(2);
        for (const std::string& variable : setup.environment) {
            if (::putenv(const_cast<char*>(variable.c_str())) != 0) ::_exit(127);
        }
        for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) (void)::signal(s, SIG_DFL);
        const rlimit no_core{0, 0};
        (void)::setrlimit(RLIMIT_CORE, &no_core);
        if (setup.cpu_soft != 0) {
            const rlimit cpu{setup.cpu_soft, setup.cpu_hard};
            (void)::setrlimit(RLIMIT_CPU, &cpu);
        }
        if (setup.file_size != RLIM_INFINITY) {
            const rlimit size{setup.file_size, setup.file_size};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(127);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (setup.pipe_stdout) ::close(out[1]);
    if (pid < 0) {
        if (setup.pipe_stdout) ::close(out[0]);
        return {};
    }
    return {pid, setup.pipe_stdout ? out[0] : -1};
}

// Waits for a child to end; its raw status, or -1 where waiting fails.
inline int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Waits until `ready()` holds, asking again every millisecond, for at
// most `limit`. Returns whether it held: a test waits on what it can see
// (a file, a line, a count), never for a guessed time.
template <class Ready>
bool wait_until(Ready&& ready, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether thread `tid` of this process is blocked in an open() (of a FIFO
// whose other end nobody has opened yet): the kernel's account of what
// the thread waits in, its system call's number first.
inline bool blocked_in_open(long tid) {
    std::istringstream call(read_file("/proc/self/task/" + std::to_string(tid) + "/syscall"));
    long number = -1;
    call >> number;
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

}  // namespace test_support
