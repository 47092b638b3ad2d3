#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "frontend/console.h"
#include "frontend/dialogue.h"
#include "frontend/run_sequence.h"

int main() {
    // A closed descriptor 0, 1 or 2 would go to the first file opened, and
    // a diagnostic would land in a trajectory file.
    if (!open_standard_descriptors()) return 1;
    // A file-size limit or a FIFO whose reader went away then shows as a
    // failed write (EFBIG, EPIPE), reported like any other, instead of
    // killing the program with its temporary files left behind.
    (void)std::signal(SIGXFSZ, SIG_IGN);  // valid signals: cannot fail
    (void)std::signal(SIGPIPE, SIG_IGN);

    ConsoleInput input(0);
    ConsoleOutput output(1);
    std::istream in(&input);
    std::ostream out(&output);
    const auto parameters = run_dialogue(in, out, std::cerr);
    bool ok = parameters && run_sequence(*parameters, out, std::cerr);
    if (!out.flush() || output.error() != 0) {
        std::cerr << "trajectory: cannot write standard output: "
                  << std::strerror(output.error() != 0 ? output.error() : EIO) << '\n';
        ok = false;
    }
    return ok ? 0 : 1;
}
