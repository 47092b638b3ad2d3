/*
 * Runs the dialogue, hands its parameters to the run sequence, and exits 0 only if both succeed
 * and the final flush reports no error.
 */
#include <cerrno>
#include <cstring>
#include <iostream>

#include "frontend/console.h"
#include "frontend/dialogue.h"
#include "frontend/run_sequence.h"
#include "output/program_start.h"
#include "terminal/error_sink.h"

int main() {
    if (!start_program("trajectory")) return 1;

    ConsoleInput input(0);
    ConsoleOutput output(1);
    std::istream in(&input);
    std::ostream out(&output);
    const ErrorSink errors{"trajectory", &std::cerr};
    const auto parameters = run_dialogue(in, out, errors);
    bool ok = parameters && run_sequence(*parameters, out, errors);
    if (!out.flush() || output.error() != 0) {
        // If the flush fails with no error number recorded, EIO is reported, since strerror(0)
        // would describe success.
        errors.say("cannot write standard output: ",
                   std::strerror(output.error() != 0 ? output.error() : EIO));
        ok = false;
    }
    return ok ? 0 : 1;
}
