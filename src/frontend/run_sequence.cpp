#include "frontend/run_sequence.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <utility>

#include "domain/methods.h"
#include "models/kernels.h"
#include "models/models.h"
#include "output/fatal_signals.h"
#include "output/program_start.h"

namespace {

void report(const ErrorSink& errors, const char* what, const TrajectoryFile& file) {
    errors.say(result_message(file.result, what));
}

// Kept out of line: each run's loop is then a function of its own, small
// enough that the compiler inlines the number text into it; inlined into
// one function with the others, the eight loops (each model's and its
// kernel's) call the text instead, about an eighth slower in all
// (bench/run_parts).
template <class Source>
[[gnu::noinline]] bool write_run(Source source, const Method& method, const char* name, int exponent_digits,
                                 TrajectoryFile& file, const ErrorSink& errors, std::int64_t max_points,
                                 Progress& progress) {
    open_trajectory_file(file, name, method.separator, exponent_digits);
    const bool created = file.result.error == 0;
    ++progress.run;
    progress.name = method.file;
    if (created) run_trajectory(source, file, errors, max_points, progress.on() ? &progress : nullptr);
    if (close_trajectory_file(file)) return true;
    report(errors, created ? "write" : "create", file);
    return false;
}

// Each method's run in the table's order, one to its end before the next.
template <std::size_t... K>
void write_runs(std::index_sequence<K...>, const Parameters& p, const char* const* names, int digits,
                TrajectoryFile* files, bool* written, const ErrorSink& errors, std::int64_t max_points,
                Progress& progress) {
    ((written[K] = with_fastest_source(std::get<K>(model_starts)(p),
                                       [&](const auto& source) {
                                           return write_run(source, methods[K], names[K], digits, files[K],
                                                            errors, max_points, progress);
                                       })),
     ...);
}

// The files' buffers, a megabyte, come from malloc: where memory ran out
// already at the start, the C++ library has no room for the exception of
// a failed `new` (even its nothrow form throws one inside), and the
// program would end as a fault instead of saying what happened.
struct FreeFiles {
    void operator()(TrajectoryFile* files) const { std::free(files); }
};
static_assert(std::is_trivially_destructible_v<TrajectoryFile>, "freed without a destructor");

TrajectoryFile* new_trajectory_files() {
    void* memory = std::malloc(sizeof(TrajectoryFile) * method_count);
    if (memory == nullptr) end_with_memory_exhausted();
    auto* files = static_cast<TrajectoryFile*>(memory);
    // Default-initialised: the buffers are written before they are read.
    for (std::size_t k = 0; k < method_count; ++k) new (&files[k]) TrajectoryFile;
    return files;
}

}  // namespace

bool put_trajectory_files(const Parameters& p, const std::string& directory, const ErrorSink& errors,
                          std::int64_t max_points, Progress& progress) {
    const int digits = exponent_digits_from_environment();
    // The names as the table has them in the current directory: the
    // program allocates nothing before its buffers (memory may be short
    // from the start, and it must say so rather than fail).
    std::string joined[method_count];
    const char* names[method_count];
    for (std::size_t k = 0; k < method_count; ++k) {
        if (!directory.empty()) joined[k] = directory + "/" + methods[k].file;
        names[k] = directory.empty() ? methods[k].file : joined[k].c_str();
    }
    // Each run writes its own file, one at a time; the new files take their
    // names together once all four runs are done.
    const std::unique_ptr<TrajectoryFile[], FreeFiles> files(new_trajectory_files());
    bool written[method_count];
    write_runs(std::make_index_sequence<method_count>(), p, names, digits, files.get(), written, errors,
               max_points, progress);
    bool all_written = true;
    // The runs have said their own failures; what the renames leave is said
    // together: the files kept aside in one line where their reason is one.
    bool reported[method_count];
    ResultFile* results[method_count];
    const char* what_failed[method_count];
    {
        // Either all the new files are in place or, interrupted before, none;
        // an interrupt that arrives meanwhile is delivered after, and its
        // note then says the new files are in place.
        InterruptsHeld held;
        for (std::size_t k = 0; k < method_count; ++k) {
            reported[k] = !written[k];
            results[k] = &files[k].result;
            what_failed[k] = "replace";
            if (written[k] && !replace_trajectory_file(files[k])) written[k] = false;
            all_written &= written[k];
        }
        note_results_in_place(all_written);
    }
    report_results(errors, results, what_failed, reported, method_count, "the trajectory files");
    return all_written;
}

bool run_sequence(const Parameters& p, std::ostream& out, const ErrorSink& errors, std::int64_t max_points) {
    if (!install_fatal_signal_cleanup("trajectory", "the trajectory files are as they were",
                                      "the new trajectory files are in place")) {
        errors.say("cannot catch interrupts (", std::strerror(errno),
                   "); an interrupt may leave temporary files behind");
    }
    // A line on the terminal while the runs go on; nothing anywhere else.
    Progress progress = progress_for(2);
    const bool all_written = put_trajectory_files(p, "", errors, max_points, progress);
    if (all_written) out << "\nAll results are saved in fails.\n" << std::flush;
    out << "\nThe program is finished.\n" << std::flush;
    return all_written;
}
