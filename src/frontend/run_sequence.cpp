#include "frontend/run_sequence.h"

#include <cstring>
#include <memory>

#include "frontend/trajectory_files.h"
#include "models/closed_form.h"
#include "models/verlet.h"

namespace {

template <class Source>
bool write_run(Source source, const TrajectoryFileKind& kind, int exponent_digits, TrajectoryFile& file,
               std::ostream& err) {
    open_trajectory_file(file, kind.name, kind.separator, exponent_digits);
    const bool created = file.error == 0;
    if (created) run_trajectory(source, file, err);
    if (close_trajectory_file(file)) return true;
    err << "trajectory: cannot " << (created ? "write" : "create") << " \"" << kind.name
        << "\": " << std::strerror(file.error) << '\n';
    return false;
}

}  // namespace

bool run_sequence(const Parameters& p, std::ostream& out, std::ostream& err) {
    const int digits = exponent_digits_from_environment();
    // One buffer serves the four runs in turn: only one file is open at a time.
    const auto file = std::make_unique<TrajectoryFile>();
    bool all_written = true;
    all_written &= write_run(start_no_resistance(p), trajectory_files[0], digits, *file, err);
    all_written &= write_run(start_linear_resistance(p), trajectory_files[1], digits, *file, err);
    all_written &= write_run(start_quadratic_verlet(p), trajectory_files[2], digits, *file, err);
    all_written &= write_run(start_linear_verlet(p), trajectory_files[3], digits, *file, err);
    if (all_written) out << "\nAll results are saved in fails.\n" << std::flush;
    out << "\nThe program is finished.\n" << std::flush;
    return all_written;
}
