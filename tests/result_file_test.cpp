// The result-file unit itself: every kind of old name, as root and as an
// unprivileged user, and what each leaves: the name's content, owner,
// group and mode, the file kept aside, the message and the result.
#include "output/result_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "text/quoted_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
const std::string new_text = "0    0\n0.1    0.0656\n";

// The user a case acts as, and the other user whose files it meets.
struct Users {
    uid_t me;
    gid_t my_group;
    uid_t other;
    gid_t other_group;
};

enum class Ends {
    replaced,  // the name holds the new text, its old owner, group and mode
    // the name holds the new text, owned by the user and their group (the
    // old owner and group could not be given), with the old mode less its
    // set-user-id and set-group-id bits, which would now be the user's
    replaced_as_own,
    kept_aside,  // the name as it was, the new text under TMPDIR, named in the message
    streamed,    // the name is what it was (a device, a FIFO), the text went through it
};

struct Case {
    const char* name;
    // Lays out `dir` (which holds "result.txt", the name written) for `u`.
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    void (*lay_out)(const fs::path& dir, const Users& u);
    Ends as_root;
    Ends as_user;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* refusal;  // the reason in a kept-aside message
    bool needs_other_user;
    const char* written = "result.txt";  // the name given, relative to `dir`
};

void own(const fs::path& path, uid_t uid, gid_t gid) { ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path; }

void old_file(const fs::path& path, const Users& u, mode_t mode, const std::string& text = "old\n") {
    write_file(path, text);
    own(path, u.me, u.my_group);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

const Case cases[] = {
    {"Absent", [](const fs::path&, const Users&) {}, Ends::replaced, Ends::replaced, "", false},
    {"ShorterOldFile", [](const fs::path& d, const Users& u) { old_file(d / "result.txt", u, 0604); },
     Ends::replaced, Ends::replaced, "", false},
    {"LongerOldFile",
     [](const fs::path& d, const Users& u) { old_file(d / "result.txt", u, 0600, std::string(10000, 'x')); },
     Ends::replaced, Ends::replaced, "", false},
    {"SetGroupIdBitOfTheSameGroup",
     [](const fs::path& d, const Users& u) { old_file(d / "result.txt", u, 02660); }, Ends::replaced,
     Ends::replaced, "", false},
    {"LinkToAFileElsewhere",
     [](const fs::path& d, const Users& u) {
         fs::create_directory(d / "elsewhere");
         own(d / "elsewhere", u.me, u.my_group);
         old_file(d / "elsewhere" / "target.txt", u, 0644);
         fs::create_symlink("elsewhere/target.txt", d / "result.txt");
         own(d / "result.txt", u.me, u.my_group);
     },
     Ends::replaced, Ends::replaced, "", false},
    {"LinkToADevice",
     [](const fs::path& d, const Users& u) {
         fs::create_symlink("/dev/null", d / "result.txt");
         own(d / "result.txt", u.me, u.my_group);
     },
     Ends::streamed, Ends::streamed, "", false},
    {"ReadOnlyFile", [](const fs::path& d, const Users& u) { old_file(d / "result.txt", u, 0444); },
     Ends::replaced, Ends::kept_aside, "the file may not be written (Permission denied)", false},
    {"ReadOnlyDirectory",
     [](const fs::path& d, const Users& u) {
         old_file(d / "result.txt", u, 0644);
         ASSERT_EQ(chmod(d.c_str(), 0555), 0);
     },
     Ends::replaced, Ends::kept_aside, "its directory takes no new file (Permission denied)", false},
    // A directory like /tmp: root's, sticky and world-writable.
    {"AnotherUsersFileInAStickyDirectory",
     [](const fs::path& d, const Users& u) {
         ASSERT_EQ(chmod(d.c_str(), 01777), 0);
         own(d, 0, 0);
         write_file(d / "result.txt", "old\n");
         own(d / "result.txt", u.other, u.other_group);
         ASSERT_EQ(chmod((d / "result.txt").c_str(), 0666), 0);
     },
     Ends::kept_aside, Ends::kept_aside, "another user's file in a sticky directory is not replaced", true},
    // Another user's file that the user may write, in the user's own
    // directory: root gives it its owner, group and set-id bits back; a
    // user can give neither, so the bits go rather than become theirs.
    {"AnotherUsersSetIdFileInOwnDirectory",
     [](const fs::path& d, const Users& u) {
         write_file(d / "result.txt", "old\n");
         own(d / "result.txt", u.other, u.other_group);
         ASSERT_EQ(chmod((d / "result.txt").c_str(), 06666), 0);
     },
     Ends::replaced, Ends::replaced_as_own, "", true},
    // The link planted by a third user (daemon) to the acting user's file.
    {"AnotherUsersLinkInAStickyDirectory",
     [](const fs::path& d, const Users& u) {
         ASSERT_EQ(chmod(d.c_str(), 01777), 0);
         own(d, 0, 0);
         old_file(d / "mine.txt", u, 0600);
         fs::create_symlink("mine.txt", d / "result.txt");
         own(d / "result.txt", 1, 1);
     },
     Ends::kept_aside, Ends::kept_aside, "a link of another user's in a sticky directory is not followed",
     true},
    // The same link in the middle of the path: the kernel's rule holds for
    // every link on the way, not only the last.
    {"AnotherUsersLinkMidPathInAStickyDirectory",
     [](const fs::path& d, const Users& u) {
         ASSERT_EQ(chmod(d.c_str(), 01777), 0);
         own(d, 0, 0);
         fs::create_directory(d / "mine");
         own(d / "mine", u.me, u.my_group);
         old_file(d / "mine" / "result.txt", u, 0644);
         fs::create_symlink("mine", d / "through");
         own(d / "through", 1, 1);
     },
     Ends::kept_aside, Ends::kept_aside, "a link of another user's in a sticky directory is not followed",
     true, "through/result.txt"},
    // The user's own link in the middle of the path is followed.
    {"OwnLinkMidPath",
     [](const fs::path& d, const Users& u) {
         fs::create_directory(d / "elsewhere");
         own(d / "elsewhere", u.me, u.my_group);
         old_file(d / "elsewhere" / "result.txt", u, 0644);
         fs::create_symlink("elsewhere", d / "through");
         own(d / "through", u.me, u.my_group);
     },
     Ends::replaced, Ends::replaced, "", false, "through/result.txt"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// What the child that opened, wrote and committed the result reported.
struct Child {
    bool committed = false;
    std::string message;
};

class ResultFileCase : public testing::TestWithParam<std::tuple<Case, bool>> {
protected:
    void SetUp() override {
        as_user = std::get<1>(GetParam());
        if (as_user && geteuid() != 0) {
            users = {geteuid(), getegid(), 0, 0};
        } else if (as_user) {
            users = {nobody, nogroup, 0, 0};
        } else {
            if (geteuid() != 0) GTEST_SKIP() << "runs as root only";
            users = {0, 0, nobody, nogroup};
        }
        if (the_case().needs_other_user && geteuid() != 0)
            GTEST_SKIP() << "needs root to lay out another user's file";
        root = temporary.path();
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        dir = root / "case";
        tmp = root / "tmp";
        fs::create_directory(dir);
        fs::create_directory(tmp);
        if (geteuid() == 0) {
            own(dir, users.me, users.my_group);
            own(tmp, users.me, users.my_group);
        }
        the_case().lay_out(dir, users);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    const Case& the_case() const { return std::get<0>(GetParam()); }
    Ends expected() const { return as_user ? the_case().as_user : the_case().as_root; }

    // Opens, writes and commits "result.txt" in `dir` in a child that acts
    // as the case's user, with umask 027 and TMPDIR `tmp`.
    Child run(const std::string& text) {
        int report[2];
        EXPECT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(report[0]);
            if (geteuid() != users.me && (setgroups(0, nullptr) != 0 ||
                                          setresgid(users.my_group, users.my_group, users.my_group) != 0 ||
                                          setresuid(users.me, users.me, users.me) != 0)) {
                _exit(3);
            }
            umask(027);
            if (chdir(dir.c_str()) != 0 || setenv("TMPDIR", tmp.c_str(), 1) != 0) _exit(3);
            ResultFile f;
            bool ok = open_result(f, the_case().written) && write_result(f, text.data(), text.size()) &&
                      close_result(f) && commit_result(f);
            if (!ok) discard_result(f);
            const std::string message = result_message(f, "write");
            const ssize_t told = write(report[1], message.data(), message.size());
            (void)told;
            _exit(ok ? 0 : 1);
        }
        close(report[1]);
        Child child;
        char buffer[4096];
        for (ssize_t n = 0; (n = read(report[0], buffer, sizeof buffer)) > 0;)
            child.message.append(buffer, n);
        close(report[0]);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "the child could not become its user";
        child.committed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return child;
    }

    // Where the name's text ends up, links followed.
    fs::path final_target() const {
        std::error_code error;
        const fs::path p = fs::canonical(dir / the_case().written, error);
        return error ? dir / the_case().written : p;
    }

    test_support::ScopedTempDir temporary;
    fs::path root, dir, tmp;
    Users users{};
    bool as_user = false;
};

struct Picture {
    bool exists = false;
    std::string text;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool link = false;
};

Picture picture(const fs::path& path) {
    Picture p;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return p;
    p.exists = true;
    p.link = S_ISLNK(st.st_mode);
    if (stat(path.c_str(), &st) != 0) return p;
    p.uid = st.st_uid;
    p.gid = st.st_gid;
    p.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) p.text = read_file(path);
    return p;
}

TEST_P(ResultFileCase, EndsAsItShould) {
    const Picture name_before = picture(dir / the_case().written);
    const fs::path target = final_target();
    const Picture target_before = picture(target);
    const Child child = run(new_text);
    const Picture name_after = picture(dir / the_case().written);
    const Picture target_after = picture(target);

    EXPECT_EQ(name_after.link, name_before.link) << "a link stays a link, a file a file";
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename());
    }
    EXPECT_TRUE(hidden.empty()) << "a temporary file is left beside the target: " << hidden.front();

    switch (expected()) {
        case Ends::replaced: {
            EXPECT_TRUE(child.committed) << child.message;
            EXPECT_EQ(child.message, "");
            EXPECT_EQ(target_after.text, new_text);
            if (target_before.exists) {
                EXPECT_EQ(target_after.uid, target_before.uid);
                EXPECT_EQ(target_after.gid, target_before.gid);
                EXPECT_EQ(target_after.mode, target_before.mode) << std::oct << target_after.mode;
            } else {
                EXPECT_EQ(target_after.uid, users.me);
                EXPECT_EQ(target_after.mode, 0640U) << "the umask's mode for a new file";
            }
            EXPECT_TRUE(test_support::sorted_names(tmp).empty()) << "nothing kept aside";
            break;
        }
        case Ends::replaced_as_own: {
            EXPECT_TRUE(child.committed) << child.message;
            EXPECT_EQ(target_after.text, new_text);
            EXPECT_EQ(target_after.uid, users.me);
            EXPECT_EQ(target_after.gid, users.my_group);
            EXPECT_EQ(target_after.mode, target_before.mode & 0777U) << std::oct << target_after.mode;
            break;
        }
        case Ends::kept_aside: {
            EXPECT_FALSE(child.committed);
            EXPECT_EQ(target_after.text, target_before.text) << "the old file stays untouched";
            EXPECT_EQ(target_after.mode, target_before.mode);
            const std::vector<std::string> made = test_support::sorted_names(tmp);
            ASSERT_EQ(made.size(), 1U) << "one fresh directory under TMPDIR";
            EXPECT_EQ(made[0].rfind("trajectory-results.", 0), 0U) << made[0];
            const fs::path kept = tmp / made[0] / "result.txt";
            EXPECT_EQ(read_file(kept), new_text);
            EXPECT_EQ(child.message, std::string("cannot replace \"") + the_case().written + "\": " +
                                         the_case().refusal + "; the new file is kept as \"" + kept.string() +
                                         "\"" + (name_before.exists ? ", the old one unchanged" : ""));
            break;
        }
        case Ends::streamed:
            EXPECT_TRUE(child.committed) << child.message;
            EXPECT_EQ(child.message, "");
            EXPECT_TRUE(fs::is_character_file(target));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResultFileCase, testing::Combine(testing::ValuesIn(cases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Case, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_AsUser" : "_AsRoot");
                         });

// A FIFO is a stream: a reader gets the whole text, and the FIFO stays.
TEST(ResultFileStream, AFifoGetsTheWholeTextAndStays) {
    test_support::ScopedTempDir temporary;
    const fs::path fifo = temporary.path() / "result.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
        close(fd);
    });
    ResultFile f;
    // Until the reader has it open.
    const bool ok =
        test_support::wait_until([&] { return open_result(f, fifo.c_str()); }, std::chrono::seconds(5));
    ASSERT_TRUE(ok) << f.error;
    EXPECT_EQ(f.kind, ResultFile::stream);
    const std::string text(200000, 'y');
    EXPECT_TRUE(write_result(f, text.data(), text.size()));
    EXPECT_TRUE(close_result(f));
    EXPECT_TRUE(commit_result(f));
    reader.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A name of the longest length a directory takes still gets its
// temporary file beside it.
TEST(ResultFileNames, TheLongestNameIsReplaced) {
    test_support::ScopedTempDir temporary;
    const fs::path name = temporary.path() / std::string(NAME_MAX, 'n');
    write_file(name, "old\n");
    ResultFile f;
    ASSERT_TRUE(open_result(f, name.c_str())) << f.error;
    EXPECT_TRUE(write_result(f, new_text.data(), new_text.size()));
    EXPECT_TRUE(close_result(f));
    EXPECT_TRUE(commit_result(f)) << result_message(f, "write");
    EXPECT_EQ(read_file(name), new_text);
    EXPECT_EQ(test_support::sorted_names(temporary.path()).size(), 1U);
}

}  // namespace

namespace {

// Runs `body` in a child of its own (the kept-aside directory is chosen
// once a process) and returns what it said, with its exit status.
struct Said {
    int status = -1;
    std::string text;
};

template <class Body>
Said in_child(Body body) {
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        int status = 0;
        const std::string text = body(status);
        const ssize_t told = write(report[1], text.data(), text.size());
        (void)told;
        _exit(status);
    }
    close(report[1]);
    Said said;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.text.append(buffer, n);
    close(report[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    said.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return said;
}

// Writes `text` to `name` whole, as the tools do; the message, if any.
std::string write_whole(const char* name, const std::string& text, bool& committed) {
    ResultFile f;
    committed = open_result(f, name) && write_result(f, text.data(), text.size()) && close_result(f) &&
                commit_result(f);
    if (!committed) discard_result(f);
    return result_message(f, "write");
}

// A place for the kept-aside directory: used only where no other user
// can rename or replace what the program makes in it.
struct PlaceCase {
    const char* name;
    mode_t mode;
    bool owned_by_another;  // nobody's, not the user's (root's)
    bool used;
};

const PlaceCase place_cases[] = {
    {"StickyAndWorldWritable", 01777, false, true},     {"TheUsersOwnOnlyTheyWrite", 0700, false, true},
    {"TheUsersOwnThatOthersWrite", 0777, false, false}, {"TheUsersOwnThatItsGroupWrites", 0770, false, false},
    {"AnotherUsersNotSticky", 0755, true, false},       {"AnotherUsersSticky", 01777, true, true},
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class KeptAsidePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(KeptAsidePlace, IsUsedOnlyWhereNoOtherUserCanChangeIt) {
    const PlaceCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to lay out another user's place";
    test_support::ScopedTempDir temporary;
    const fs::path place = temporary.path() / "place";
    fs::create_directory(place);
    ASSERT_EQ(chmod(place.c_str(), c.mode), 0);
    if (c.owned_by_another) own(place, nobody, nogroup);
    // A file of another user in a sticky directory is never replaced: the
    // new one is kept aside.
    const fs::path dir = temporary.path() / "sticky";
    fs::create_directory(dir);
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    write_file(dir / "result.txt", "old\n");
    own(dir / "result.txt", nobody, nogroup);
    const Said said = in_child([&](int& status) {
        if (setenv("TMPDIR", place.c_str(), 1) != 0 || chdir(dir.c_str()) != 0) {
            status = 3;
            return std::string();
        }
        bool committed = false;
        const std::string message = write_whole("result.txt", new_text, committed);
        status = committed ? 0 : 1;
        return message + "\n" + aside_directory_note();
    });
    EXPECT_EQ(said.status, 1) << said.text;
    EXPECT_EQ(read_file(dir / "result.txt"), "old\n");
    const std::string kept_in = said.text.substr(said.text.find("kept as \"") + 9);
    const fs::path kept = kept_in.substr(0, kept_in.find('"'));
    EXPECT_EQ(read_file(kept), new_text);
    if (c.used) {
        EXPECT_EQ(kept.parent_path().parent_path(), place) << said.text;
        EXPECT_EQ(said.text.find("$TMPDIR"), std::string::npos) << said.text;
    } else {
        EXPECT_EQ(kept.parent_path().parent_path(), fs::path("/tmp")) << said.text;
        EXPECT_NE(said.text.find("$TMPDIR is \"" + place.string() +
                                 "\", a directory other users may change; the new files are kept under /tmp "
                                 "instead"),
                  std::string::npos)
            << said.text;
        EXPECT_TRUE(test_support::sorted_names(place).empty()) << "nothing made in a place passed over";
    }
    struct stat st {};
    ASSERT_EQ(stat(kept.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700U) << "the kept-aside directory is the user's alone";
    fs::remove_all(kept.parent_path());
}

INSTANTIATE_TEST_SUITE_P(Places, KeptAsidePlace, testing::ValuesIn(place_cases),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// A name that turns into a link, a FIFO or a directory while the new file
// is written is left as it is now; the new file is kept aside whole.
struct TurnCase {
    const char* name;
    // cppcheck-suppress unusedStructMember ; called through GetParam()
    void (*turn)(const fs::path& name);
};

const TurnCase turn_cases[] = {
    {"IntoALink", [](const fs::path& n) { fs::remove(n), fs::create_symlink("/etc/hostname", n); }},
    {"IntoAFifo", [](const fs::path& n) { fs::remove(n), (void)mkfifo(n.c_str(), 0600); }},
    {"IntoADirectory", [](const fs::path& n) { fs::remove(n), fs::create_directory(n); }},
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class NameThatTurns : public testing::TestWithParam<TurnCase> {};

TEST_P(NameThatTurns, IsNotReplacedAndTheNewFileIsKeptAside) {
    test_support::ScopedTempDir temporary;
    const fs::path dir = temporary.path() / "dir";
    const fs::path place = temporary.path() / "tmp";
    fs::create_directory(dir);
    fs::create_directory(place);
    write_file(dir / "result.txt", "old\n");
    const Said said = in_child([&](int& status) {
        if (setenv("TMPDIR", place.c_str(), 1) != 0) {
            status = 3;
            return std::string();
        }
        const std::string name = (dir / "result.txt").string();
        ResultFile f;
        bool ok = open_result(f, name.c_str()) && write_result(f, new_text.data(), new_text.size());
        GetParam().turn(dir / "result.txt");
        ok = ok && close_result(f) && commit_result(f);
        status = ok ? 0 : 1;
        return result_message(f, "write");
    });
    EXPECT_EQ(said.status, 1) << said.text;
    const std::vector<std::string> made = test_support::sorted_names(place);
    ASSERT_EQ(made.size(), 1U) << said.text;
    const fs::path kept = place / made[0] / "result.txt";
    EXPECT_EQ(read_file(kept), new_text);
    EXPECT_EQ(said.text,
              "cannot replace " + ::quoted((dir / "result.txt").string()) +
                  ": it turned into a link, FIFO or directory while the new file was written; the new "
                  "file is kept as \"" +
                  kept.string() + "\", the old one unchanged");
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir / "result.txt"))) << "what stands there stays";
    EXPECT_EQ(test_support::sorted_names(dir), std::vector<std::string>{"result.txt"})
        << "nothing hidden left";
}

INSTANTIATE_TEST_SUITE_P(Turns, NameThatTurns, testing::ValuesIn(turn_cases),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                             return std::string(info.param.name);
                         });

// A socket is written through: one of the program's own descriptors named
// by its link in /proc (as /dev/stdout is), or a named Unix socket.
std::string read_all(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    return got;
}

TEST(ResultFileStream, AnOwnSocketNamedInProcIsWrittenThrough) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string got;
    std::thread reader([&] { got = read_all(pair[1]); });
    const std::string name = "/proc/self/fd/" + std::to_string(pair[0]);
    const std::string text(300000, 's');
    bool committed = false;
    const std::string message = write_whole(name.c_str(), text, committed);
    EXPECT_TRUE(committed) << message;
    close(pair[0]);
    reader.join();
    close(pair[1]);
    EXPECT_EQ(got.size(), text.size());
}

TEST(ResultFileStream, ANamedSocketIsWrittenThrough) {
    test_support::ScopedTempDir temporary;
    const fs::path name = temporary.path() / "chart.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(name.string().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.string().size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = accept(listener, nullptr, nullptr);
        got = read_all(fd);
        close(fd);
    });
    const std::string text(300000, 'n');
    bool committed = false;
    const std::string message = write_whole(name.c_str(), text, committed);
    EXPECT_TRUE(committed) << message;
    if (!committed) shutdown(listener, SHUT_RDWR);  // never connected: the reader stops waiting
    reader.join();
    close(listener);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(fs::is_socket(name));
}

}  // namespace

namespace {

// The system's calls failed on demand, in a child of the test's (the calls
// and the kept-aside directory are the process's): the refusals that
// otherwise take a full file system, another user or a read-only mount.
std::string failing_directory;  // writes to files in it fail: its file system is "full"
int failure_errno = 0;

ssize_t write_failing_in_directory(int fd, const void* text, std::size_t length) {
    char link[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<std::size_t>(n)).rfind(failing_directory, 0) == 0) {
        errno = failure_errno;
        return -1;
    }
    return write(fd, text, length);
}

int make_temporary_failing(char*, int) {
    errno = failure_errno;
    return -1;
}

int rename_failing(const char*, const char*) {
    errno = failure_errno;
    return -1;
}

struct FailedCall {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    void (*fail)(ResultFileCalls& calls);
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    int error;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* refusal;  // what the message says refused, and why
};

const FailedCall failed_calls[] = {
    {"AFullFileSystem", [](ResultFileCalls& c) { c.write = write_failing_in_directory; }, ENOSPC,
     "its file system is full (No space left on device)"},
    {"ADirectoryThatTakesNoNewFile", [](ResultFileCalls& c) { c.make_temporary = make_temporary_failing; },
     EACCES, "its directory takes no new file (Permission denied)"},
    {"ARefusedRename", [](ResultFileCalls& c) { c.rename = rename_failing; }, EPERM,
     "the rename was refused (Operation not permitted)"},
};

void PrintTo(const FailedCall& c, std::ostream* out) { *out << c.name; }

class RefusedBySystem : public testing::TestWithParam<FailedCall> {};

// Without root: the old file stays as it was, the whole new one is kept
// aside and named, and nothing is left beside the name.
TEST_P(RefusedBySystem, KeepsTheOldFileAndTheNewOneAside) {
    const test_support::ScopedTempDir dir, tmp;
    write_file(dir / "result.txt", "old\n");
    const Said said = in_child([&](int& status) {
        if (setenv("TMPDIR", tmp.path().c_str(), 1) != 0 || chdir(dir.path().c_str()) != 0) {
            status = 3;
            return std::string();
        }
        failing_directory = fs::canonical(dir.path()).string() + "/";
        failure_errno = GetParam().error;
        GetParam().fail(result_file_calls());
        bool committed = false;
        std::string message = write_whole("result.txt", new_text, committed);
        status = committed ? 1 : 0;
        return message;
    });
    EXPECT_EQ(said.status, 0) << "committed: " << said.text;
    EXPECT_EQ(read_file(dir / "result.txt"), "old\n");
    EXPECT_EQ(test_support::sorted_names(dir.path()), std::vector<std::string>{"result.txt"});
    const std::vector<std::string> made = test_support::sorted_names(tmp.path());
    ASSERT_EQ(made.size(), 1U) << said.text;
    const fs::path kept = tmp.path() / made[0] / "result.txt";
    EXPECT_EQ(read_file(kept), new_text);
    EXPECT_EQ(said.text, std::string("cannot replace \"result.txt\": ") + GetParam().refusal +
                             "; the new file is kept as \"" + kept.string() + "\", the old one unchanged");
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedBySystem, testing::ValuesIn(failed_calls),
                         [](const testing::TestParamInfo<FailedCall>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
