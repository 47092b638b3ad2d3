// Where a name leads: each kind of link on the way followed as the kernel
// follows it, to the file it stands for, and what it refuses.
#include "output/path_walk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct WalkCase {
    // cppcheck-suppress unusedStructMember ; read through the test's name generator
    const char* name;
    // Lays out the directory the walk starts in.
    void (*lay_out)(const fs::path& dir);
    const char* walked;    // the name given, relative to the directory
    const char* leads_to;  // relative to the directory, for absent_or_regular and stream
    Found found;
    int error;  // for failed
};

void touch(const fs::path& p) { test_support::write_file(p, "old\n"); }

const WalkCase walk_cases[] = {
    {"AbsentName", [](const fs::path&) {}, "result.txt", "result.txt", Found::absent_or_regular, 0},
    {"RegularFile", [](const fs::path& d) { touch(d / "result.txt"); }, "result.txt", "result.txt",
     Found::absent_or_regular, 0},
    {"RelativeLinkIntoAFolder",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         fs::create_symlink("sub/real.txt", d / "result.txt");
     },
     "result.txt", "sub/real.txt", Found::absent_or_regular, 0},
    // A link's text is read against the link's own folder.
    {"RelativeLinkInAFolderReadFromThere",
     [](const fs::path& d) {
         fs::create_directories(d / "a" / "b");
         fs::create_symlink("../c.txt", d / "a" / "b" / "link");
     },
     "a/b/link", "a/c.txt", Found::absent_or_regular, 0},
    {"LinkToALink",
     [](const fs::path& d) {
         fs::create_symlink("second", d / "first");
         fs::create_symlink("final.txt", d / "second");
     },
     "first", "final.txt", Found::absent_or_regular, 0},
    // ".." after a link to a folder is that folder's parent, as the kernel has it.
    {"DotDotAfterALinkedFolder",
     [](const fs::path& d) {
         fs::create_directories(d / "deep" / "sub");
         fs::create_symlink("deep/sub", d / "l");
     },
     "l/../x.txt", "deep/x.txt", Found::absent_or_regular, 0},
    {"Fifo", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0); }, "pipe", "pipe",
     Found::stream, 0},
    {"LinkLoop",
     [](const fs::path& d) {
         fs::create_symlink("b", d / "a");
         fs::create_symlink("a", d / "b");
     },
     "a", nullptr, Found::failed, ELOOP},
    {"AFileTakenForAFolder", [](const fs::path& d) { touch(d / "f"); }, "f/x.txt", nullptr, Found::failed,
     ENOTDIR},
    {"AbsentNameEndingInASlash", [](const fs::path&) {}, "new/", nullptr, Found::failed, EISDIR},
    {"AFolder", [](const fs::path& d) { fs::create_directory(d / "sub"); }, "sub", nullptr, Found::failed,
     EISDIR},
    {"AMissingFolderOnTheWay", [](const fs::path&) {}, "missing/x.txt", nullptr, Found::failed, ENOENT},
};

class PathWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(PathWalk, LeadsWhereTheKernelWould) {
    const WalkCase& c = GetParam();
    const test_support::ScopedTempDir dir;
    c.lay_out(dir.path());
    char out[PATH_MAX] = {};
    const std::string name = (dir.path() / c.walked).string();
    errno = 0;
    const Found found = follow_links(name.c_str(), out);
    EXPECT_EQ(found, c.found);
    if (c.found == Found::failed) {
        EXPECT_EQ(errno, c.error);
    } else {
        EXPECT_EQ(fs::path(out), dir.path() / c.leads_to);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PathWalk, testing::ValuesIn(walk_cases),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                             return std::string(info.param.name);
                         });

// protected_symlinks: in a sticky world-writable folder a link of a user
// who is neither the walker nor the folder's owner is not followed (root
// included); the walker's own link is.
TEST(PathWalkLinks, AnotherUsersLinkInAStickyFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const test_support::ScopedTempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink("target.txt", shared / "theirs");
    ASSERT_EQ(::lchown((shared / "theirs").c_str(), 65534, 65534), 0);
    fs::create_symlink("target.txt", shared / "mine");
    char out[PATH_MAX] = {};
    EXPECT_EQ(follow_links((shared / "theirs").c_str(), out), Found::refused);
    EXPECT_EQ(follow_links((shared / "mine").c_str(), out), Found::absent_or_regular);
    EXPECT_EQ(fs::path(out), shared / "target.txt");
    // Not sticky: followed.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    EXPECT_EQ(follow_links((shared / "theirs").c_str(), out), Found::absent_or_regular);
}

}  // namespace
