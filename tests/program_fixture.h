#pragma once

// The built program end to end: a fresh temporary directory to run it in,
// its standard input piped in, its output and files read back.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "domain/methods.h"
#include "test_support.h"

namespace program_fixture {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::same_text;
using test_support::write_file;

// The file names in run order, from the program's own method table.
const std::vector<const char*> file_names = [] {
    std::vector<const char*> names;
    for (const Method& m : methods) names.push_back(m.file);
    return names;
}();
constexpr int file_count = static_cast<int>(method_count);

const std::string console_of_a_full_run =
    "Input the step, it must be less than 1\n"
    "\nInput the corner in degrees,the corner is in the range from 0 to 90 degrees\n"
    "\nInput the weight\n"
    "\nInput the value of the resistance, it must be less than 1\n"
    "\nInput the speed\n"
    "\nAll results are saved in fails.\n"
    "\nThe program is finished.\n";

using test_support::Outcome;

class Program : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.path().empty());
        root = temporary.path();
        dir = root / "work";
        fs::create_directory(dir);
    }

    // Runs the program in `dir` with `input` as its standard input;
    // `environment` is put before the command ("NAME=value ...").
    Outcome run(const std::string& input, const std::string& environment = "") {
        return test_support::run_in(dir, environment + " '" TRAJECTORY_BINARY "'", input);
    }

    // Runs `command` in `dir` through the shell, with the program's path in
    // $T and `input` in ../stdin; its output is expected in ../stdout and
    // ../stderr.
    Outcome shell(const std::string& command, const std::string& input = "") {
        write_file(root / "stdin", input);
        const int status = test_support::run_in(dir, "T='" TRAJECTORY_BINARY "' && " + command).status;
        return {status, read_file(root / "stdout"), read_file(root / "stderr")};
    }

    // The names in `dir`, sorted.
    std::vector<std::string> listing() const { return test_support::sorted_names(dir); }

    // Runs trajectory-compare with `arguments` in `dir`.
    Outcome compare(const std::string& arguments = "") {
        return test_support::run_in(dir, "'" COMPARE_BINARY "' " + arguments);
    }

    std::string file(int run) const { return read_file(dir / file_names[run]); }

    test_support::ScopedTempDir temporary;
    fs::path root;  // the program's input and output beside `dir`
    fs::path dir;   // where the program runs
};

// Safe output: every trajectory file holds either its old content or its
// complete new one, whatever happens to the run.

// The four names as listing() gives them: sorted.
const std::vector<std::string> the_four_files = [] {
    std::vector<std::string> sorted(std::begin(file_names), std::end(file_names));
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();

inline std::string typical(int k) { return read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[k]); }

// The note of a signal that ended the runs before their renames.
const std::string old_files_kept = "\ntrajectory: interrupted; the trajectory files are as they were\n";

class SafeOutput : public Program {
protected:
    void write_old_files() {
        for (const char* name : file_names) write_file(dir / name, std::string("old ") + name + "\n");
    }
    void expect_old_file(int k) {
        EXPECT_TRUE(same_text(file(k), std::string("old ") + file_names[k] + "\n")) << file_names[k];
    }
    // Waits for the program `pid`, which `signal` must end, and holds what
    // it leaves against what it had: the old files, nothing hidden beside
    // them, and the note on ../stderr.
    void expect_ended_by_with_the_old_files(pid_t pid, int signal) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        for (int k = 0; k < file_count; ++k) expect_old_file(k);
        EXPECT_EQ(listing(), the_four_files);
        EXPECT_EQ(read_file(root / "stderr"), old_files_kept);
    }
};

// How the program is started in the background.
struct Start {
    bool close_standard_error = false;  // else it goes to ../stderr
    const char* wrapper = nullptr;      // a command it runs under ("timeout 1")
    rlim_t cpu_soft = 0;                // a CPU-time limit, seconds; 0: none
    rlim_t cpu_hard = 0;
};

// The program in `dir` on `job` (its standard input ../stdin, its output
// to /dev/null, its standard error ../stderr). Returns its pid.
inline pid_t start_in(const fs::path& root, const fs::path& dir, const std::string& job,
                      const Start& how = {}) {
    write_file(root / "stdin", job + "\n");
    test_support::ChildSetup setup;
    if (how.wrapper != nullptr) {
        setup.argv = {how.wrapper, "1", TRAJECTORY_BINARY};
    } else {
        setup.argv = {TRAJECTORY_BINARY};
    }
    setup.dir = dir;
    setup.stdin_file = root / "stdin";
    setup.stdout_file = "/dev/null";
    setup.stderr_file = root / "stderr";
    setup.close_stderr = how.close_standard_error;
    setup.cpu_soft = how.cpu_soft;
    setup.cpu_hard = how.cpu_hard;
    return test_support::start_child(setup).pid;
}

// Starts the program in `dir` on a job of seconds and returns once it is
// writing its temporary files (or after 30 s).
inline pid_t start_long_job(const fs::path& root, const fs::path& dir, bool close_standard_error) {
    Start how;
    how.close_standard_error = close_standard_error;
    const pid_t pid = start_in(root, dir, "1e-7 45 1 0.1 10", how);
    const auto temporary = [](const fs::directory_entry& entry) {
        return entry.path().filename().string()[0] == '.';
    };
    if (pid > 0) {
        (void)test_support::wait_until(
            [&] { return std::any_of(fs::directory_iterator(dir), fs::directory_iterator(), temporary); });
    }
    return pid;
}

}  // namespace program_fixture
