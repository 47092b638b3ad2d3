// A fatal signal, end to end: whatever signal ends the program and however
// often it comes, no hidden file is left, the old files stay as they were
// and the note says so; once the new files are in place, it says that.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "test_support.h"

namespace {

using namespace program_fixture;
using test_support::same_text;

// How the program is ended: signals sent once a temporary file exists, or
// the program left to end itself (a time limit, a CPU-time limit).
struct Ending {
    const char* name;
    std::vector<int> sent;  // sent one after the other, at once
    int dies_of;            // the signal the program must die of; 0: one of those sent
    // Signals are sent once this run's temporary file exists: the second,
    // where a second signal must find the clean-up busy with the first
    // run's 270 MB.
    int run = 0;
    const char* wrapper = nullptr;  // a command the program runs under
    // A CPU-time limit: soft and hard, in seconds; 0: none.
    rlim_t cpu_soft = 0;
    rlim_t cpu_hard = 0;
};

const Ending endings[] = {
    {"OneInterrupt", {SIGINT}, SIGINT, 0, nullptr},
    {"InterruptTwice", {SIGINT, SIGINT}, SIGINT, 1, nullptr},
    {"TerminateTwice", {SIGTERM, SIGTERM}, SIGTERM, 1, nullptr},
    // Pending together, the lowest-numbered is taken first: any of them.
    {"InterruptTerminateHangup", {SIGINT, SIGTERM, SIGHUP}, 0, 1, nullptr},
    {"UserSignalsAndQuitInTheFourthRun", {SIGUSR2, SIGUSR1, SIGQUIT}, 0, 3, nullptr},
    {"Hangup", {SIGHUP}, SIGHUP, 0, nullptr},
    {"Quit", {SIGQUIT}, SIGQUIT, 0, nullptr},
    {"UserSignal1", {SIGUSR1}, SIGUSR1, 0, nullptr},
    {"UserSignal2", {SIGUSR2}, SIGUSR2, 0, nullptr},
    {"Alarm", {SIGALRM}, SIGALRM, 0, nullptr},
    {"VirtualAlarm", {SIGVTALRM}, SIGVTALRM, 0, nullptr},
    {"ProfilingAlarm", {SIGPROF}, SIGPROF, 0, nullptr},
    {"PowerFailure", {SIGPWR}, SIGPWR, 0, nullptr},
    {"StackFault", {SIGSTKFLT}, SIGSTKFLT, 0, nullptr},
    {"InputOutputPossible", {SIGIO}, SIGIO, 0, nullptr},
    {"BadSystemCall", {SIGSYS}, SIGSYS, 0, nullptr},
    {"FirstRealTimeSignal", {SIGRTMIN}, 0, 0, nullptr},
    {"LastRealTimeSignal", {SIGRTMAX}, 0, 0, nullptr},
    // The faults die of their signal with its default action (a core
    // dump, where the limit allows one).
    {"Abort", {SIGABRT}, SIGABRT, 0, nullptr},
    {"SegmentationFault", {SIGSEGV}, SIGSEGV, 0, nullptr},
    {"BusError", {SIGBUS}, SIGBUS, 0, nullptr},
    {"FloatingPointException", {SIGFPE}, SIGFPE, 0, nullptr},
    {"IllegalInstruction", {SIGILL}, SIGILL, 0, nullptr},
    {"Trap", {SIGTRAP}, SIGTRAP, 0, nullptr},
    {"FaultInTheThirdRunAfterAnInterrupt", {SIGINT, SIGSEGV}, 0, 2, nullptr},
    // timeout sends SIGTERM to the program and then to its whole group.
    {"Timeout", {}, SIGTERM, 0, "timeout"},
    {"CpuTimeLimit", {}, SIGXCPU, 0, nullptr, 1, RLIM_INFINITY},
    // bash's `ulimit -t 2`: soft and hard the same, where the kernel kills
    // at the soft limit unless the program lowers it.
    {"CpuTimeLimitWithSoftAndHardTheSame", {}, SIGXCPU, 0, nullptr, 2, 2},
    // `ulimit -t 1`: no second to spare below the hard limit.
    {"CpuTimeLimitOfOneSecond", {}, SIGXCPU, 0, nullptr, 1, 1},
};

// Failure messages name the case, never its bytes.
void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class FatalSignal : public SafeOutput, public testing::WithParamInterface<Ending> {};

bool has_hidden_file(const fs::path& dir, const std::string& prefix = ".") {
    return std::any_of(fs::directory_iterator(dir), fs::directory_iterator(),
                       [&prefix](const fs::directory_entry& e) {
                           return e.path().filename().string().rfind(prefix, 0) == 0;
                       });
}

// Starts the program in `dir` on `job` as the ending asks, its standard
// error to ../stderr.
pid_t start(const fs::path& root, const fs::path& dir, const std::string& job, const Ending& e) {
    Start how;
    how.wrapper = e.wrapper;
    how.cpu_soft = e.cpu_soft;
    how.cpu_hard = e.cpu_hard;
    return start_in(root, dir, job, how);
}

// Waits until a file whose name starts with `prefix` appears in `dir`
// (at most 30 s).
bool wait_for(const fs::path& dir, const std::string& prefix) {
    return test_support::wait_until([&] { return has_hidden_file(dir, prefix); });
}

TEST_P(FatalSignal, LeavesTheOldFilesAndNoHiddenFile) {
    const Ending& e = GetParam();
    write_old_files();
    // Seconds of work: four files of about 250 MB each (a CPU limit needs
    // more than its seconds: a hundred million points a run).
    const std::string job = e.cpu_soft != 0 ? "1e-8 45 1 0.1 10" : "1e-7 45 1 0.1 10";
    const pid_t pid = start(root, dir, job, e);
    ASSERT_GT(pid, 0);
    if (!e.sent.empty()) {
        ASSERT_TRUE(wait_for(dir, std::string(".") + file_names[e.run]));
        for (int s : e.sent) ASSERT_EQ(kill(pid, s), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (e.wrapper != nullptr) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << status;  // timeout's own status
    } else {
        const int died_of = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const bool as_expected = e.dies_of != 0
                                     ? died_of == e.dies_of
                                     : std::find(e.sent.begin(), e.sent.end(), died_of) != e.sent.end();
        EXPECT_TRUE(as_expected) << "status " << status;
    }
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
    EXPECT_EQ(read_file(root / "stderr"), old_files_kept);
}

INSTANTIATE_TEST_SUITE_P(Endings, FatalSignal, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SafeOutput, AnInterruptInTheThirdRunRemovesTheFirstTwoNewFilesToo) {
    write_old_files();
    const pid_t pid = start(root, dir, "1e-7 45 1 0.1 10", endings[0]);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for(dir, std::string(".") + file_names[2]));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    expect_ended_by_with_the_old_files(pid, SIGINT);
}

TEST_F(SafeOutput, AnInterruptDuringTheRenamesComesAfterThemAndSaysTheNewFilesAreInPlace) {
    if (system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    write_old_files();
    // Each rename takes half a second longer: the interrupt arrives while
    // the first of them is held.
    const Outcome o = shell(
        "{ strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
        "-e inject=rename,renameat,renameat2:delay_exit=500000 \"$T\" < ../stdin > ../stdout 2> ../stderr & "
        "S=$!; while [ \"$(head -c 3 'For method without resistance.txt')\" = old ]; do sleep 0.01; done; "
        "kill -TERM $(pgrep -P $S); wait; }",
        "0.1 45 1 0.1 10\n");
    for (int k = 0; k < file_count; ++k) EXPECT_TRUE(same_text(file(k), typical(k))) << file_names[k];
    EXPECT_EQ(listing(), the_four_files);
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    EXPECT_EQ(o.err, "\ntrajectory: interrupted; the new trajectory files are in place\n");
}

// A standard error that takes nothing (a pipe nobody reads, full) never
// holds the clean-up: the program dies of its signal at once, its files
// as they were.
TEST_F(SafeOutput, ASignalWithStandardErrorBlockedStillEndsTheProgramAtOnce) {
    write_old_files();
    const Outcome o = shell(
        "{ mkfifo ../blocked; sleep 30 > ../blocked & H=$!; exec 3< ../blocked; "
        // Fills the pipe to its last byte, says so in ../full, and holds it.
        "python3 -c 'import os, time\n"
        "fd = os.open(\"../blocked\", os.O_WRONLY | os.O_NONBLOCK)\n"
        "for size in (65536, 1):\n"
        "    try:\n"
        "        while True: os.write(fd, bytes(size))\n"
        "    except BlockingIOError: pass\n"
        "open(\"../full\", \"w\").close()\n"
        "time.sleep(60)' & "
        "F=$!; for i in $(seq 3000); do [ -e ../full ] && break; sleep 0.01; done; "
        "\"$T\" < ../stdin > /dev/null 2> ../blocked & P=$!; "
        "for i in $(seq 3000); do [ -n \"$(ls -A | grep '^\\.')\" ] && break; sleep 0.01; done; "
        "kill -TERM $P; S=0; for i in $(seq 500); do kill -0 $P 2> /dev/null || { S=1; break; }; sleep 0.01; "
        "done; "
        "echo $S > ../ended; kill -KILL $P $F $H 2> /dev/null; exec 3<&-; wait; } > /dev/null 2>&1",
        "1e-7 45 1 0.1 10\n");
    (void)o;
    EXPECT_EQ(read_file(root / "ended"), "1\n") << "the program was still there 5 s after the signal";
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
}

// Memory that cannot be had ends the program with a message, status 1 and
// nothing left behind. The address-space limits step through the band
// where the program loads but its buffers do not fit: at each, it loads
// not at all, or runs whole, or says so; it never aborts.
TEST_F(SafeOutput, MemoryExhaustedIsAMessageAndStatusOneWithNothingLeft) {
#ifdef TRAJECTORY_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limits";
#endif
    int said = 0;
    for (int limit = 4000; limit <= 12000; limit += 50) {
        write_old_files();
        const Outcome o =
            shell("(ulimit -v " + std::to_string(limit) + "; \"$T\" < ../stdin > ../stdout 2> ../stderr)",
                  "0.1 45 1 0.1 10\n");
        EXPECT_EQ(listing(), the_four_files) << "at " << limit << " KB";
        if (o.status == 127) continue;  // the loader found no room for the libraries
        if (o.status == 0) {
            EXPECT_TRUE(same_text(file(0), typical(0)));
            continue;
        }
        EXPECT_EQ(o.status, 1) << "at " << limit << " KB: " << o.err;
        EXPECT_EQ(o.err, "trajectory: memory exhausted\n") << "at " << limit << " KB";
        for (int k = 0; k < file_count; ++k) expect_old_file(k);
        ++said;
    }
    EXPECT_GT(said, 0) << "no limit fell between loading and the buffers";
}

}  // namespace
