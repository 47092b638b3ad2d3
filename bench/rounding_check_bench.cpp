// What trajectory-study's rounding check costs a position Verlet form's
// step: the five forms of a law stepped in turn, as the study steps them,
// alone, with their roundings carried (study/verlet_rounding.h), and
// beside a second run of each in long double (what the check was).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "study/verlet_rounding.h"

namespace {

// What each step costs: the double run alone, the double run with its roundings carried, or the
// double run followed by a long double one.
enum class Check { none, carried, twin };

constexpr int steps = 100000;

// Runs, twins and roundings are built for every check, used or not, so the set-up weighs the same
// in all three. It is timed too, but is spread over 100000 steps of five forms.
void five_forms(benchmark::State& state, Law law, Check check) {
    const Parameters p = typed_parameters(1e-6, 45, 1, 0.1, 10);
    const Variant forms[] = {{law, false, false},
                             {law, true, false},
                             {law, false, true},
                             {law, true, true},
                             {law, true, true, true}};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        std::vector<VariantVerlet<double>> runs;
        std::vector<VariantVerlet<long double>> twins;
        std::vector<VerletRounding> roundings;
        for (const Variant& v : forms) {
            runs.push_back(start_variant<double>(p, v));
            twins.push_back(start_variant<long double>(p, v));
            roundings.push_back(rounding_at_start(p, runs.back()));
        }
        // Steps are the outer loop, so the five forms advance together; with the loops swapped
        // each form would run to its end by itself.
        for (int k = 0; k < steps; ++k) {
            for (std::size_t m = 0; m < runs.size(); ++m) {
                if (check == Check::carried) {
                    // The step comes first, since the next call works from the run and the
                    // rounding as the step leaves them.
                    benchmark::DoNotOptimize(next_point(runs[m], roundings[m]));
                    benchmark::DoNotOptimize(unrounded_point(runs[m], roundings[m]));
                } else {
                    benchmark::DoNotOptimize(next_point(runs[m]));
                    if (check == Check::twin) benchmark::DoNotOptimize(next_point(twins[m]));
                }
            }
        }
    }
    // One iteration counts 5 x 100000 = 500000 items. A twin's step is not counted, so its cost
    // shows as fewer items a second. The cast keeps the product signed.
    state.SetItemsProcessed(state.iterations() * steps * static_cast<std::int64_t>(std::size(forms)));
}
BENCHMARK_CAPTURE(five_forms, quadratic_alone, Law::quadratic, Check::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(five_forms, quadratic_carried, Law::quadratic, Check::carried)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(five_forms, quadratic_twin, Law::quadratic, Check::twin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(five_forms, linear_alone, Law::linear, Check::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(five_forms, linear_carried, Law::linear, Check::carried)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(five_forms, linear_twin, Law::linear, Check::twin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
