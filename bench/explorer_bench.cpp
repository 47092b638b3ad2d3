// The explorer's answers, timed without the server: the typical job's
// flights (as /api/flights computes them), and a long job's.
#include <benchmark/benchmark.h>

#include "explorer/api.h"

namespace {

// /api/flights for the job 45 1 0.1 10 at `step`.
void flights(benchmark::State& state, const char* step) {
    const QueryParameters q{
        {"step", step}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(flights_answer(q, 3));
    }
}
BENCHMARK_CAPTURE(flights, typical, "0.01")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flights, long, "1e-5")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
