#include "output/fatal_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "system/fault_signals.h"
#include "terminal/progress_line.h"

namespace {

// Each result file has at most one temporary file at a time; the slots
// leave room for many more results than any tool writes.
constexpr int slots = 64;
std::atomic<const char*> temporaries[slots];
std::atomic<int> temporary_directories[slots];
std::atomic<const char*> directories[slots];
std::atomic<const char*> program_name{"trajectory"};
std::atomic<const char*> old_kept_note{"the results are as they were"};
std::atomic<const char*> new_in_place_note{"the new results are in place"};
// 0 while the old results stand, 1 once all the new ones are in place, 2
// once the results are settled some other way (some new, some failed).
std::atomic<int> results_state{0};
std::atomic<int> abort_is_quiet{0};  // an int: lock-free on every processor, as a bool is not
// A temporary-file slot taken but not yet filled.
const char reserved_slot[] = "";
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads the slots");
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the state");

// The asynchronous signals that end a process by default, but for the
// real-time ones, which are added by their range.
constexpr int ending_signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1, SIGUSR2,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGIO,   SIGSYS};

// Only async-signal-safe calls from here on.

sigset_t held_set() {
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int s : ending_signals) (void)sigaddset(&set, s);  // valid signals: cannot fail
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) (void)sigaddset(&set, s);
    return set;
}

template <class Visit>
void for_each_fatal_signal(Visit visit) {
    for (const int s : ending_signals) visit(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);
    for (const int s : fault_signals) visit(s);
}

// Where the note goes: standard error itself where a write cannot block
// (a regular file), else a fresh non-blocking opening of it, so that the
// shared open file (a terminal, the shell's pipe) keeps its own flags. A
// socket is sent to without waiting. -1: nowhere.
int note_fd = -1;
bool note_on_socket = false;

void open_note() {
    struct stat st {};
    note_on_socket = false;
    if (::fstat(STDERR_FILENO, &st) != 0) {
        note_fd = -1;
    } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        note_fd = STDERR_FILENO;
    } else if (S_ISSOCK(st.st_mode)) {
        note_fd = STDERR_FILENO;
        note_on_socket = true;
    } else {
        note_fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
}

void say(const char* text) {
    if (note_fd < 0) return;
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        const ssize_t n = note_on_socket ? ::send(note_fd, text, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                         : ::write(note_fd, text, length);
        if (n <= 0) return;  // nothing more can be done about it here
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void remove_all() {
    for (int k = 0; k < slots; ++k) {
        const char* path = temporaries[k].load();
        // Nothing more can be done about a failure here.
        if (path != nullptr && path != reserved_slot)
            (void)::unlinkat(temporary_directories[k].load(), path, 0);
    }
    for (auto& slot : directories) {
        const char* path = slot.load();
        if (path != nullptr) (void)::rmdir(path);
    }
}

void write_note() {
    open_note();
    // Below what the terminal shows (its "^C"), or over the progress line.
    say(progress_line_drawn.load() != 0 ? "\r\x1b[K" : "\n");
    say(program_name.load());
    const int state = results_state.load();
    if (state == 1) {
        say(": interrupted; ");
        say(new_in_place_note.load());
        say("\n");
    } else if (state == 0) {
        say(": interrupted; ");
        say(old_kept_note.load());
        say("\n");
    } else {
        say(": interrupted\n");
    }
    if (note_fd > STDERR_FILENO) (void)::close(note_fd);
}

extern "C" void clean_up_and_die(int signal) {
    // Every asynchronous fatal signal is held while this runs (the
    // handler's mask), so the clean-up is never cut short by a second one.
    remove_all();
    if (signal != SIGABRT || abort_is_quiet.load() == 0) write_note();
    // Die of the same signal: default action back, the signal raised (it
    // stays pending while held), then let through alone. A fault raised
    // by an instruction comes again when the handler returns, and then
    // takes its default action.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    (void)sigemptyset(&default_action.sa_mask);
    (void)::sigaction(signal, &default_action, nullptr);
    (void)::raise(signal);
    // cppcheck-suppress unreachableCode ; raise returns: the signal is held until unblocked here
    sigset_t just_this;
    (void)sigemptyset(&just_this);
    (void)sigaddset(&just_this, signal);
    (void)::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    // Not reached: the default action of each of them ends the process. A
    // fault is left to come again when the handler returns.
    if (!is_fault_signal(signal)) _exit(128 + signal);
}

}  // namespace

bool install_fatal_signal_cleanup(const char* program, const char* old_kept, const char* new_in_place) {
    program_name.store(program);
    old_kept_note.store(old_kept);
    new_in_place_note.store(new_in_place);
    results_state.store(0);
    sigset_t mask = held_set();
    for (const int s : fault_signals) (void)sigaddset(&mask, s);
    bool installed = true;
    for_each_fatal_signal([&](int s) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0) {
            installed = false;
            return;
        }
        if (old.sa_handler == SIG_IGN) return;  // nohup and the like: keep it ignored
        struct sigaction action {};
        action.sa_handler = clean_up_and_die;
        action.sa_mask = mask;
        action.sa_flags = 0;
        if (::sigaction(s, &action, nullptr) != 0) installed = false;
    });
    return installed;
}

int remember_temporary(const char* path, int directory) {
    // The slot is taken first (marked reserved, which the handler skips),
    // then its directory set, then the path that makes it live: a thread
    // that takes another slot meanwhile cannot mix its directory in.
    for (int k = 0; k < slots; ++k) {
        const char* expected = nullptr;
        if (!temporaries[k].compare_exchange_strong(expected, reserved_slot)) continue;
        temporary_directories[k].store(directory);
        temporaries[k].store(path);
        return k;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot >= 0 && slot < slots) temporaries[slot].store(nullptr);
}

int remember_directory(const char* path) {
    for (int k = 0; k < slots; ++k) {
        const char* expected = nullptr;
        if (directories[k].compare_exchange_strong(expected, path)) return k;
    }
    return -1;
}

void forget_directory(int slot) {
    if (slot >= 0 && slot < slots) directories[slot].store(nullptr);
}

void note_results_in_place(bool all_new) { results_state.store(all_new ? 1 : 2); }

void remove_temporaries_now() {
    InterruptsHeld held;
    remove_all();
}

void block_fatal_signals_in_this_thread() {
    const sigset_t set = held_set();
    (void)::pthread_sigmask(SIG_BLOCK, &set, nullptr);  // a valid set: cannot fail
}

void reset_fatal_signals_to_default() {
    for_each_fatal_signal([](int s) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) (void)::signal(s, SIG_DFL);
    });
}

void let_abort_end_quietly() { abort_is_quiet.store(1); }

InterruptsHeld::InterruptsHeld() : before_() {
    // The faults too: one sent by another process (kill -SEGV) between the
    // creation of a file and its slot would leave the file behind. A real
    // fault while they are held (in the creations, renames and copies done
    // as one) ends the program as SIGKILL would.
    sigset_t set = held_set();
    for (const int s : fault_signals) (void)sigaddset(&set, s);
    (void)::pthread_sigmask(SIG_BLOCK, &set, &before_);  // a valid set: cannot fail
}

// Back to the mask of before, which lets a held signal in now.
InterruptsHeld::~InterruptsHeld() { (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
