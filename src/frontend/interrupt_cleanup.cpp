#include "frontend/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Four runs, one temporary file each; room to spare.
constexpr int slots = 8;
std::atomic<const char*> temporaries[slots];
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads the slots");

extern "C" void remove_temporaries_and_die(int signal) {
    for (auto& slot : temporaries) {
        const char* path = slot.load();
        if (path != nullptr) (void)::unlink(path);  // nothing more can be done about a failure here
    }
    constexpr char note[] = "\ntrajectory: interrupted; the trajectory files are as they were\n";
    const ssize_t written = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)written;  // the note is all there is to say; the signal follows either way
    // SA_RESETHAND has put back the default action and SA_NODEFER lets the
    // signal through at once.
    (void)::raise(signal);
}

sigset_t interrupt_set() {
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int s : interrupts) (void)sigaddset(&set, s);  // valid signals: cannot fail
    return set;
}

}  // namespace

bool install_interrupt_cleanup() {
    for (const int s : interrupts) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0) return false;
        if (old.sa_handler == SIG_IGN) continue;  // nohup and the like: keep it ignored
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_die;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        if (sigemptyset(&action.sa_mask) != 0 || ::sigaction(s, &action, nullptr) != 0) return false;
    }
    return true;
}

int remember_temporary(const char* path) {
    for (int k = 0; k < slots; ++k) {
        const char* expected = nullptr;
        if (temporaries[k].compare_exchange_strong(expected, path)) return k;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot >= 0 && slot < slots) temporaries[slot].store(nullptr);
}

InterruptsHeld::InterruptsHeld() : before_() {
    const sigset_t set = interrupt_set();
    (void)::sigprocmask(SIG_BLOCK, &set, &before_);  // a valid set: cannot fail
}

// Back to the mask of before, which lets a held interrupt in now.
InterruptsHeld::~InterruptsHeld() { (void)::sigprocmask(SIG_SETMASK, &before_, nullptr); }
