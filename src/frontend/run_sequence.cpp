#include "frontend/run_sequence.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "frontend/trajectory_files.h"
#include "models/closed_form.h"
#include "models/verlet.h"
#include "output/fatal_signals.h"

namespace {

void report(std::ostream& err, const char* what, const TrajectoryFile& file) {
    err << "trajectory: " << result_message(file.result, what) << '\n';
}

template <class Source>
bool write_run(Source source, const TrajectoryFileKind& kind, int exponent_digits, TrajectoryFile& file,
               std::ostream& err, std::int64_t max_points, Progress& progress) {
    open_trajectory_file(file, kind.name, kind.separator, exponent_digits);
    const bool created = file.result.error == 0;
    ++progress.run;
    progress.name = kind.name;
    if (created) run_trajectory(source, file, err, max_points, progress.on ? &progress : nullptr);
    if (close_trajectory_file(file)) return true;
    report(err, created ? "write" : "create", file);
    return false;
}

}  // namespace

bool run_sequence(const Parameters& p, std::ostream& out, std::ostream& err, std::int64_t max_points) {
    const int digits = exponent_digits_from_environment();
    if (!install_fatal_signal_cleanup("trajectory", "the trajectory files are as they were",
                                      "the new trajectory files are in place")) {
        err << "trajectory: cannot catch interrupts (" << std::strerror(errno)
            << "); an interrupt may leave temporary files behind\n";
    }
    // Each run writes its own file, one at a time; the new files take their
    // names together once all four runs are done.
    const auto files = std::make_unique<TrajectoryFile[]>(4);
    // A line on the terminal while the runs go on; nothing anywhere else.
    Progress progress = progress_for(2);
    bool written[4];
    written[0] =
        write_run(start_no_resistance(p), trajectory_files[0], digits, files[0], err, max_points, progress);
    written[1] = write_run(start_linear_resistance(p), trajectory_files[1], digits, files[1], err, max_points,
                           progress);
    written[2] = write_run(start_quadratic_verlet(p), trajectory_files[2], digits, files[2], err, max_points,
                           progress);
    written[3] =
        write_run(start_linear_verlet(p), trajectory_files[3], digits, files[3], err, max_points, progress);
    bool all_written = true;
    {
        // Either all the new files are in place or, interrupted before, none;
        // an interrupt that arrives meanwhile is delivered after, and its
        // note then says the new files are in place.
        InterruptsHeld held;
        for (int k = 0; k < 4; ++k) {
            if (written[k] && !replace_trajectory_file(files[k])) {
                report(err, "replace", files[k]);
                written[k] = false;
            }
            all_written &= written[k];
        }
        note_results_in_place(all_written);
    }
    if (all_written) out << "\nAll results are saved in fails.\n" << std::flush;
    out << "\nThe program is finished.\n" << std::flush;
    return all_written;
}
