// Result files end to end, off the main path: names that are links, FIFOs
// or devices, directories that take no new file or no rename, a user who
// may not write, and what a replaced file keeps of the old one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "test_support.h"

namespace {

using namespace program_fixture;
using test_support::same_text;
using test_support::sorted_names;

const std::string typical_job = "0.1 45 1 0.1 10\n";
// Files of about 450 KB: several pipes full.
const std::string fifo_job = "0.00005 45 1 0.1 10\n";

// A symlinked name: where the link points, and what stands at the end.
struct LinkCase {
    const char* name;
    const char* link;    // the link's text, relative to `dir`'s parent `root` as ROOT/...
    const char* target;  // the final file, relative to `root`
    bool chain;          // the name links to a second link, which links to the target
};

const LinkCase link_cases[] = {
    {"RelativeTarget", "../elsewhere/target.txt", "elsewhere/target.txt", false},
    {"AbsoluteTarget", "ROOT/elsewhere/target.txt", "elsewhere/target.txt", false},
    {"ChainOfLinks", "../elsewhere/hop", "elsewhere/target.txt", true},
};

class SymlinkedName : public SafeOutput, public testing::WithParamInterface<LinkCase> {
protected:
    // Links the first file's name as the case says; the target holds
    // "old" (or, with `absent`, does not exist yet).
    void make_link(bool absent = false) {
        const LinkCase& c = GetParam();
        fs::create_directory(root / "elsewhere");
        std::string link = c.link;
        if (link.rfind("ROOT/", 0) == 0) link = (root / link.substr(5)).string();
        fs::create_symlink(link, dir / file_names[0]);
        if (c.chain) fs::create_symlink("target.txt", root / "elsewhere" / "hop");
        if (!absent) write_file(root / c.target, "old\n");
    }
    fs::path target() const { return root / GetParam().target; }
    // What the target's directory holds when no temporary file is left.
    std::vector<std::string> settled() const {
        if (GetParam().chain) return {"hop", "target.txt"};
        return {"target.txt"};
    }
};

// The fresh directory under ../tmp that holds the files kept aside, or
// an empty path where there is none.
fs::path kept_directory(const fs::path& tmp) {
    const std::vector<std::string> names = sorted_names(tmp);
    const auto found = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return name.rfind("trajectory-results.", 0) == 0;
    });
    return found == names.end() ? fs::path() : tmp / *found;
}

// What the program says of one file kept aside, and of all four kept
// aside for one reason.
std::string kept_message(int k, const std::string& refusal, const fs::path& kept) {
    return std::string("trajectory: cannot replace \"") + file_names[k] + "\": " + refusal +
           "; the new file is kept as \"" + (kept / file_names[k]).string() + "\", the old one unchanged\n";
}

std::string all_kept_message(const std::string& refusal, const fs::path& kept) {
    return "trajectory: cannot replace the trajectory files: " + refusal +
           "\ntrajectory: the new files are kept in \"" + kept.string() + "\", the old ones unchanged\n";
}

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

TEST_P(SymlinkedName, TheTargetIsReplacedAndTheLinkStaysALink) {
    make_link();
    const Outcome o = run(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    EXPECT_TRUE(same_text(read_file(target()), typical(0)));
    // The temporary file went beside the target, and is gone.
    EXPECT_EQ(sorted_names(root / "elsewhere"), settled());
}

TEST_P(SymlinkedName, AnAbsentTargetIsCreated) {
    make_link(true);
    const Outcome o = run(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    EXPECT_TRUE(same_text(read_file(target()), typical(0)));
}

TEST_P(SymlinkedName, AnInterruptLeavesTheTargetAsItWas) {
    make_link();
    const pid_t pid = start_long_job(root, dir, false);
    ASSERT_GT(pid, 0);
    // The first run writes beside the target, not in the work directory.
    (void)test_support::wait_until(
        [&] { return sorted_names(root / "elsewhere").size() != settled().size(); });
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(same_text(read_file(target()), "old\n"));
    EXPECT_EQ(sorted_names(root / "elsewhere"), settled());
    EXPECT_EQ(read_file(root / "stderr"), old_files_kept);
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkedName, testing::ValuesIn(link_cases),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.name);
                         });

// A small file system of its own, where root may mount one.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& at, const char* size) : at_(at) {
        fs::create_directory(at);
        const std::string options = std::string("size=") + size;
        mounted_ = geteuid() == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) (void)umount(at_.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(SafeOutput, ALinkIntoAFullFileSystemKeepsItsTargetAsItWas) {
    const SmallFileSystem small(root / "small", "64k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    write_file(root / "small" / "target.txt", "old\n");
    fs::create_symlink("../small/target.txt", dir / file_names[0]);
    // Files of a few hundred KB: more than the small file system holds.
    // The new file goes, whole, where there is room.
    fs::create_directory(root / "tmp");
    const Outcome o = run("0.0001 45 1 0.1 10\n", "TMPDIR='" + (root / "tmp").string() + "'");
    EXPECT_EQ(o.status, 1);
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty()) << o.err;
    EXPECT_EQ(o.err, kept_message(0, "its file system is full (No space left on device)", kept));
    fs::create_directory(root / "reference");
    ASSERT_EQ(
        test_support::run_in(root / "reference", "\"" TRAJECTORY_BINARY "\"", "0.0001 45 1 0.1 10\n").status,
        0);
    EXPECT_TRUE(same_text(read_file(kept / file_names[0]), read_file(root / "reference" / file_names[0])));
    EXPECT_EQ(sorted_names(kept), std::vector<std::string>{file_names[0]});
    EXPECT_TRUE(same_text(read_file(root / "small" / "target.txt"), "old\n"));
    EXPECT_EQ(sorted_names(root / "small"), std::vector<std::string>{"target.txt"});
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
}

// The name's file system full, and the kept-aside directory's too: the
// new files are lost, and the words say so; the old ones stay and nothing
// is left in either place.
TEST_F(SafeOutput, AFullDiskWithAFullTmpdirSaysTheNewFilesAreLost) {
    const SmallFileSystem small(root / "small", "64k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    const SmallFileSystem small_tmp(root / "small-tmp", "16k");
    if (!small_tmp.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    for (int k = 0; k < file_count; ++k) write_file(root / "small" / file_names[k], "old\n");
    write_file(root / "stdin", "0.0001 45 1 0.1 10\n");
    const Outcome o = test_support::run_in(root / "small", "TMPDIR='" + (root / "small-tmp").string() +
                                                               "' \"" TRAJECTORY_BINARY "\" < ../stdin");
    EXPECT_EQ(o.status, 1);
    std::string expected;
    for (int k = 0; k < file_count; ++k) {
        expected += std::string("trajectory: cannot replace \"") + file_names[k] +
                    "\": its file system is full (No space left on device), nor keep the new file elsewhere: "
                    "No space left on device; it "
                    "is lost, the old one unchanged\n";
    }
    EXPECT_EQ(o.err, expected);
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(read_file(root / "small" / file_names[k]), "old\n");
    EXPECT_EQ(sorted_names(root / "small").size(), 4U) << "nothing hidden left beside the names";
    EXPECT_TRUE(sorted_names(root / "small-tmp").empty()) << "no kept-aside directory is left, none named";
}

// The text reaches the system in whole blocks of 256 KiB, so that every
// write but a file's last starts on a page boundary.
TEST_F(SafeOutput, EveryWriteButTheLastIsAWholeBlock) {
    if (system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // (LeakSanitizer, in the sanitized build, refuses to run under strace.)
    const Outcome o = shell(
        "ASAN_OPTIONS=detect_leaks=0 strace -o ../writes -e trace=openat,write,close "
        "-e signal=none \"$T\" < ../stdin > /dev/null",
        "0.00002 45 1 0.1 10\n");
    ASSERT_EQ(o.status, 0) << o.err;
    // Each line: write(FD, "...", LENGTH) = WRITTEN, the descriptor one that
    // an openat of a hidden ".For method" file returned.
    std::vector<long> lengths;
    int file_fd = -1;
    std::istringstream lines(read_file(root / "writes"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("openat(", 0) == 0 && line.find("\".For method") != std::string::npos &&
            line.find(" = ") != std::string::npos) {
            file_fd = std::stoi(line.substr(line.rfind(" = ") + 3));
        } else if (line.rfind("close(", 0) == 0 && std::stoi(line.substr(6)) == file_fd) {
            file_fd = -1;
        } else if (line.rfind("write(", 0) == 0 && file_fd >= 0 && std::stoi(line.substr(6)) == file_fd) {
            lengths.push_back(std::stol(line.substr(line.rfind(", ") + 2)));
        }
    }
    ASSERT_FALSE(lengths.empty()) << read_file(root / "writes").substr(0, 2000);
    long total = 0;
    int shorter = 0;  // each file's last write
    for (const long length : lengths) {
        total += length;
        if (length != 1L << 18) ++shorter;
    }
    EXPECT_EQ(shorter, file_count) << "a write off a block boundary before a file's end";
    EXPECT_NE(lengths.back(), 1L << 18);
    long sizes = 0;
    for (int k = 0; k < file_count; ++k) {
        EXPECT_GT(file(k).size(), std::size_t{1} << 19) << "a file of several blocks";
        sizes += static_cast<long>(file(k).size());
    }
    EXPECT_EQ(total, sizes);
}

TEST_F(SafeOutput, ALinkToADeviceIsWrittenThrough) {
    fs::create_symlink("/dev/null", dir / file_names[1]);
    const Outcome o = run(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[1]));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(listing(), the_four_files);
}

// FIFOs: the whole file arrives through a reader slower than the pipe, and
// a reader that leaves early is a failure that leaves nothing behind.

TEST_F(SafeOutput, ASlowReaderOfAFifoGetsTheWholeFile) {
    run(fifo_job);
    const std::string expected = file(2);
    ASSERT_GT(expected.size(), 65536U * 4);  // several pipes full
    fs::remove(dir / file_names[2]);
    ASSERT_EQ(mkfifo((dir / file_names[2]).c_str(), 0644), 0);
    std::string got;
    std::atomic<long> reader_tid{0};
    std::thread reader([&] {
        reader_tid = syscall(SYS_gettid);
        const int fd = open((dir / file_names[2]).c_str(), O_RDONLY);
        if (fd < 0) return;
        char block[16384];
        for (ssize_t n = 0; (n = read(fd, block, sizeof block)) > 0;) {
            got.append(block, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
    });
    // The program must not open the FIFO before the reader has: it would
    // fail at once. The reader opens first and waits for the writer.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return reader_tid != 0 && test_support::blocked_in_open(reader_tid); }));
    const Outcome o = run(fifo_job);
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST_F(SafeOutput, AReaderThatLeavesEarlyIsAFailureThatLeavesNothingBehind) {
    ASSERT_EQ(mkfifo((dir / file_names[2]).c_str(), 0644), 0);
    std::atomic<long> reader_tid{0};
    std::thread reader([&] {
        reader_tid = syscall(SYS_gettid);
        const int fd = open((dir / file_names[2]).c_str(), O_RDONLY);
        if (fd < 0) return;
        char one = 0;
        const ssize_t got = read(fd, &one, 1);  // one byte, then gone
        (void)got;
        close(fd);
    });
    EXPECT_TRUE(test_support::wait_until(
        [&] { return reader_tid != 0 && test_support::blocked_in_open(reader_tid); }));
    const Outcome o = run(fifo_job);
    reader.join();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot write \"For method Verle 1.txt\": Broken pipe\n");
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    EXPECT_EQ(listing(), the_four_files);  // the FIFO and three files, nothing hidden
}

// Permissions. Root may write anything, which would hide these faults:
// as root they run as nobody.

class AsUser : public SafeOutput {
protected:
    void SetUp() override {
        SafeOutput::SetUp();
        if (geteuid() == 0) {
            prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
            if (system("setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null") != 0)
                GTEST_SKIP() << "cannot run as nobody (setpriv)";
            // nobody must reach the work directory and its own TMPDIR.
            ASSERT_EQ(chmod(root.c_str(), 0777), 0);
            ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        }
        fs::create_directory(root / "tmp");
        ASSERT_EQ(chmod((root / "tmp").c_str(), 01777), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        SafeOutput::TearDown();
    }
    Outcome run_as_user(const std::string& input) {
        return shell("TMPDIR='" + (root / "tmp").string() + "' " + prefix +
                         "\"$T\" < ../stdin > ../stdout 2> ../stderr",
                     input);
    }
    // The files are written by this user (root or not): writable by all.
    void write_old_files_for_anyone() {
        write_old_files();
        ASSERT_TRUE(std::all_of(std::begin(file_names), std::end(file_names),
                                [this](const char* name) { return chmod((dir / name).c_str(), 0666) == 0; }));
    }
    std::string prefix;
};

TEST_F(AsUser, AReadOnlyFileIsKeptAndTheNewOneKeptAside) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod((dir / file_names[1]).c_str(), 0444), 0);
    const Outcome o = run_as_user(typical_job);
    EXPECT_EQ(o.status, 1);
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty()) << o.err;
    EXPECT_EQ(o.err, kept_message(1, "the file may not be written (Permission denied)", kept));
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    expect_old_file(1);
    EXPECT_TRUE(same_text(read_file(kept / file_names[1]), typical(1)));
    EXPECT_EQ(sorted_names(kept), std::vector<std::string>{file_names[1]});
    for (int k : {0, 2, 3}) EXPECT_TRUE(same_text(file(k), typical(k))) << file_names[k];
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(AsUser, AReadOnlyDirectoryKeepsItsFilesAndTheNewOnesGoAsideTogether) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome o = run_as_user(typical_job);
    EXPECT_EQ(o.status, 1);
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty()) << o.err;
    EXPECT_EQ(o.err, all_kept_message("its directory takes no new file (Permission denied)", kept));
    EXPECT_EQ(o.out, console_of_a_full_run.substr(0, console_of_a_full_run.find("\nAll results")) +
                         "\nThe program is finished.\n");
    for (int k = 0; k < file_count; ++k) {
        expect_old_file(k);
        EXPECT_TRUE(same_text(read_file(kept / file_names[k]), typical(k))) << file_names[k];
    }
    EXPECT_EQ(listing(), the_four_files);
    EXPECT_EQ(sorted_names(root / "tmp").size(), 1U) << "one fresh directory for all four";
}

// Eight starts at once in a read-only directory: the old files stay, and
// each start keeps its own four files whole in a directory of its own.
TEST_F(AsUser, EightStartsAtOnceInAReadOnlyDirectoryEachKeepTheirOwnWholeFiles) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome o = shell("for i in 1 2 3 4 5 6 7 8; do TMPDIR='" + (root / "tmp").string() + "' " +
                                prefix + "\"$T\" < ../stdin > /dev/null 2>> ../stderr & done; wait",
                            "0.0001 45 1 0.1 10\n");
    (void)o;
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
    const std::vector<std::string> kept = sorted_names(root / "tmp");
    ASSERT_EQ(kept.size(), 8U) << read_file(root / "stderr");
    // The same job where it may write: the reference.
    fs::create_directory(root / "reference");
    ASSERT_EQ(
        test_support::run_in(root / "reference", "\"" TRAJECTORY_BINARY "\"", "0.0001 45 1 0.1 10\n").status,
        0);
    for (const std::string& one : kept) {
        for (int k = 0; k < file_count; ++k) {
            EXPECT_TRUE(same_text(read_file(root / "tmp" / one / file_names[k]),
                                  read_file(root / "reference" / file_names[k])))
                << one << "/" << file_names[k];
        }
    }
}

TEST_F(AsUser, AnInterruptInAReadOnlyDirectoryKeepsTheOldFilesAndLeavesNothingAside) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome o = shell("{ TMPDIR=\"$PWD/../tmp\" " + prefix +
                                "\"$T\" < ../stdin > /dev/null 2> ../stderr & P=$!; "
                                "for i in $(seq 3000); do [ -n \"$(ls -A ../tmp)\" ] && break; sleep 0.01; "
                                "done; kill -TERM $P; wait; }",
                            "1e-7 45 1 0.1 10\n");
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
    EXPECT_TRUE(sorted_names(root / "tmp").empty());
    EXPECT_EQ(o.err, old_files_kept);
}

TEST_F(AsUser, WhereTmpdirIsNoDirectoryTheNewFilesGoToTmp) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    write_file(root / "not-a-directory", "");
    const Outcome o =
        shell("TMPDIR=\"$PWD/../not-a-directory\" " + prefix + "\"$T\" < ../stdin > ../stdout 2> ../stderr",
              typical_job);
    EXPECT_EQ(o.status, 1);
    const std::string head =
        "trajectory: $TMPDIR is \"" + (dir / ".." / "not-a-directory").string() +
        "\": Not a directory; the new files are kept under /tmp instead\n"
        "trajectory: cannot replace the trajectory files: its directory takes no new file (Permission "
        "denied)\n"
        "trajectory: the new files are kept in \"/tmp/trajectory-results.";
    ASSERT_EQ(o.err.rfind(head, 0), 0U) << o.err;
    const fs::path kept = o.err.substr(head.size() - std::string("/tmp/trajectory-results.").size(),
                                       std::string("/tmp/trajectory-results.XXXXXX").size());
    EXPECT_EQ(o.err.substr(head.size() + 6), "\", the old ones unchanged\n");
    EXPECT_TRUE(same_text(read_file(kept / file_names[0]), typical(0)));
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    fs::remove_all(kept);
}

TEST_F(AsUser, AnotherUsersFilesInAStickyDirectoryAreKeptAndTheNewOnesGoAside) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to another user";
    // The files belong to root and may be written by nobody, in a
    // directory like /tmp.
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const Outcome o = run_as_user(typical_job);
    EXPECT_EQ(o.status, 1);
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty()) << o.err;
    EXPECT_EQ(o.err, all_kept_message("another user's file in a sticky directory is not replaced", kept));
    for (int k = 0; k < file_count; ++k) {
        expect_old_file(k);
        EXPECT_TRUE(same_text(read_file(kept / file_names[k]), typical(k))) << file_names[k];
    }
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(AsUser, ADirectoryThatTurnsReadOnlyDuringTheRunKeepsTheNewFilesAside) {
    // The temporary files were made; their renames are refused: each goes
    // whole into the kept-aside directory, and the hidden files that the
    // read-only directory keeps are named as copies.
    write_old_files_for_anyone();
    const Outcome o =
        shell("{ TMPDIR='" + (root / "tmp").string() + "' " + prefix +
                  "\"$T\" < ../stdin > /dev/null 2> ../stderr & P=$!; "
                  "for i in $(seq 3000); do [ \"$(ls -A | grep -c '^\\.')\" = 4 ] && break; sleep 0.001; "
                  "done; chmod 0555 .; wait $P; echo $? > ../status; }",
              "1e-6 45 1 0.1 10\n");
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(read_file(root / "status"), "1\n");
    std::vector<std::string> hidden;
    const std::vector<std::string> names = listing();
    std::copy_if(names.begin(), names.end(), std::back_inserter(hidden),
                 [](const std::string& name) { return name[0] == '.'; });
    ASSERT_EQ(hidden.size(), 4U) << o.err;
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty()) << o.err;
    // Sorted names: Verle 1, Verle 2, with, without.
    const int order[4] = {2, 3, 1, 0};
    std::string leftovers;
    for (int at = 0; at < 4; ++at) {
        const int k = order[at];
        ASSERT_EQ(hidden[at].rfind(std::string(".") + file_names[k] + ".", 0), 0U) << hidden[at];
        expect_old_file(k);
    }
    for (int k = 0; k < file_count; ++k) {
        const auto at = std::find(order, order + 4, k) - order;
        leftovers += "trajectory: the hidden file \"" +
                     (dir / hidden[static_cast<std::size_t>(at)]).string() +
                     "\" could not be removed (Permission denied); it is a copy of the one kept and may be "
                     "removed\n";
    }
    const std::string all = all_kept_message("the rename was refused (Permission denied)", kept);
    const std::size_t first_line = all.find('\n') + 1;
    EXPECT_EQ(o.err, all.substr(0, first_line) + leftovers + all.substr(first_line));
    // The kept files are whole: the same as a run that could rename.
    const Outcome again = run("1e-6 45 1 0.1 10\n");
    EXPECT_EQ(again.status, 0) << again.err;
    for (int k = 0; k < file_count; ++k)
        EXPECT_TRUE(same_text(read_file(kept / file_names[k]), file(k))) << file_names[k];
}

// A kill that cannot be caught, while the new files are being kept aside:
// what it leaves in the kept-aside directory is hidden, never a file that
// looks like a result.
TEST_F(AsUser, AKillWhileKeepingAsideLeavesNothingThatLooksLikeAResult) {
    write_old_files_for_anyone();
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome o = shell(
        "{ TMPDIR='" + (root / "tmp").string() + "' " + prefix +
            "\"$T\" < ../stdin > /dev/null 2> ../stderr & P=$!; "
            "for i in $(seq 3000); do "
            "[ \"$(ls -A ../tmp/trajectory-results.* 2> /dev/null | grep -c '^\\.For method Verle 1')\" "
            "= 1 ] && break; sleep 0.01; done; kill -KILL $P; wait; }",
        "1e-7 45 1 0.1 10\n");
    (void)o;
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    const fs::path kept = kept_directory(root / "tmp");
    ASSERT_FALSE(kept.empty());
    const std::vector<std::string> left = sorted_names(kept);
    ASSERT_FALSE(left.empty()) << "killed before it kept anything aside";
    for (const std::string& name : left) EXPECT_EQ(name[0], '.') << name << " looks like a result";
}

TEST_F(AsUser, ASetGroupIdBitIsNotCarriedOntoAnotherGroup) {
    // The old file's group is one this user is not in, so the new file
    // cannot have it, and must not keep the set-group-id bit for its own.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file of nobody's in a group of root's";
    write_old_files_for_anyone();
    ASSERT_EQ(chown((dir / file_names[0]).c_str(), 65534, 0), 0);
    ASSERT_EQ(chmod((dir / file_names[0]).c_str(), 02664), 0);
    const Outcome o = run_as_user(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st {};
    ASSERT_EQ(stat((dir / file_names[0]).c_str(), &st), 0);
    EXPECT_NE(st.st_gid, 0U);
    EXPECT_EQ(st.st_mode & 07777, 0664U);
}

// What a replaced file keeps: as root, its owner, group, set-id bits, ACL
// and extended attributes.

std::string attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST_F(SafeOutput, AReplacedFileKeepsOwnerGroupModeAclAndAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another owner";
    write_old_files();
    const fs::path path = dir / file_names[0];
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 06750), 0);
    ASSERT_EQ(setxattr(path.c_str(), "user.origin", "hand-made", 9, 0), 0);
    const bool acl = system(("setfacl -m u:65534:rw '" + path.string() + "' 2> /dev/null").c_str()) == 0;
    const std::string acl_before = attribute(path, "system.posix_acl_access");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const Outcome o = run(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(file(0), typical(0));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534U);
    EXPECT_EQ(st.st_gid, 65534U);
    EXPECT_EQ(attribute(path, "user.origin"), "hand-made");
    EXPECT_EQ(st.st_mode & 07777, before.st_mode & 07777);
    if (acl) {
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl_before);
    }
}

// A link that another user planted in a sticky world-writable directory
// (/tmp) is not followed: its target, a file of root's, stays as it was.
TEST_F(SafeOutput, ALinkPlantedByAnotherUserInAStickyDirectoryIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user's";
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    write_file(root / "secret", "root's own\n");
    ASSERT_EQ(chmod((root / "secret").c_str(), 0600), 0);
    fs::create_symlink(root / "secret", dir / file_names[0]);
    ASSERT_EQ(lchown((dir / file_names[0]).c_str(), 1, 1), 0);
    fs::create_directory(root / "tmp");
    const Outcome o = run(typical_job, "TMPDIR='" + (root / "tmp").string() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(root / "secret"), "root's own\n");
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    ASSERT_EQ(sorted_names(root / "tmp").size(), 1U);
    const fs::path kept = root / "tmp" / sorted_names(root / "tmp")[0];
    EXPECT_EQ(o.err, kept_message(0, "a link of another user's in a sticky directory is not followed", kept));
    EXPECT_TRUE(same_text(read_file(kept / file_names[0]), typical(0)));
    for (int k = 1; k < 4; ++k) EXPECT_TRUE(same_text(file(k), typical(k))) << file_names[k];
}

// A link whose text runs through /proc but names a regular file is a link
// to that file like any other: replaced whole, never written in place.
TEST_F(SafeOutput, ALinkThroughProcToARegularFileIsReplacedWhole) {
    fs::create_directory(dir / "t");
    write_file(dir / "t" / "real.txt", "old\n");
    fs::create_symlink("/proc/self/cwd/t/real.txt", dir / file_names[0]);
    const Outcome o = run(typical_job);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    EXPECT_TRUE(same_text(read_file(dir / "t" / "real.txt"), typical(0)));
    EXPECT_EQ(sorted_names(dir / "t"), std::vector<std::string>{"real.txt"});
}

// The program's four files replace the old ones only whole: the mode
// kept, an interrupt, a closed standard error, a size limit, two runs at
// once, a FIFO and a link.
TEST_F(SafeOutput, NewFilesReplaceOldOnesKeepingTheirMode) {
    write_old_files();
    ASSERT_EQ(chmod((dir / file_names[0]).c_str(), 0640), 0);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
    EXPECT_EQ(fs::status(dir / file_names[0]).permissions(), fs::perms(0640));
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, AnInterruptRemovesTheNewFilesAndLeavesTheOldOnes) {
    write_old_files();
    const pid_t pid = start_long_job(root, dir, false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    expect_ended_by_with_the_old_files(pid, SIGINT);
}

TEST_F(SafeOutput, WithStandardErrorClosedNoFileTakesItsPlace) {
    // A diagnostic written while a file is open would land in it.
    const pid_t pid = start_long_job(root, dir, true);
    ASSERT_GT(pid, 0);
    std::error_code error;
    const fs::path standard_error = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", error);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(standard_error, "/dev/null") << error.message();
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(SafeOutput, ASizeLimitIsAWriteFailureThatKeepsTheOldFiles) {
    write_old_files();
    // 100 blocks is well below the files of a step of 0.0001.
    const Outcome o = shell("ulimit -f 100 && echo '0.0001 45 1 0.1 10' | \"$T\" > ../stdout 2> ../stderr");
    EXPECT_EQ(o.status, 1);
    std::string expected;
    for (const char* name : file_names)
        expected += std::string("trajectory: cannot write \"") + name + "\": File too large\n";
    EXPECT_EQ(o.err, expected);
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, TwoRunsAtOnceLeaveEachFileWholeFromOneOfThem) {
    // What each job writes alone.
    const std::string jobs[2] = {"0.0001 45 1 0.1 10", "0.0001 30 2 0.2 12"};
    std::vector<std::string> alone[2];
    for (int j = 0; j < 2; ++j) {
        run(jobs[j] + "\n");
        alone[j].reserve(static_cast<std::size_t>(file_count));
        for (int k = 0; k < file_count; ++k) alone[j].push_back(file(k));
    }
    const Outcome o = shell("(echo '" + jobs[0] + "' | \"$T\" > /dev/null 2> ../stderr & echo '" + jobs[1] +
                            "' | \"$T\" > /dev/null 2>> ../stderr; wait)");
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) {
        const std::string text = file(k);
        EXPECT_TRUE(text == alone[0][k] || text == alone[1][k]) << file_names[k];
    }
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, AFifoWithoutAReaderFailsAtOnceAndOneWithAReaderGetsTheFile) {
    ASSERT_EQ(mkfifo((dir / file_names[2]).c_str(), 0644), 0);
    const Outcome lonely =
        shell("timeout 60 \"$T\" < ../stdin > ../stdout 2> ../stderr", "0.1 45 1 0.1 10\n");
    EXPECT_EQ(lonely.status, 1);
    EXPECT_EQ(lonely.err,
              "trajectory: cannot create \"For method Verle 1.txt\": No such device or address\n");
    for (int k : {0, 1, 3}) EXPECT_EQ(file(k), typical(k)) << file_names[k];

    // The file is small enough to wait in the pipe until it is read here.
    const int reader = open((dir / file_names[2]).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome read = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(read.status, 0) << read.err;
    char text[4096];
    const ssize_t n = ::read(reader, text, sizeof text);
    close(reader);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), typical(2));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / file_names[2])));
}

TEST_F(SafeOutput, ASymlinkIsWrittenThroughAndStaysALink) {
    fs::create_symlink("/dev/null", dir / file_names[0]);
    fs::create_symlink("target.txt", dir / file_names[1]);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    EXPECT_TRUE(fs::is_symlink(dir / file_names[1]));
    EXPECT_EQ(read_file(dir / "target.txt"), typical(1));
}

}  // namespace
