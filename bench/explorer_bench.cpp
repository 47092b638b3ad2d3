// The explorer's answers, timed without the server: the typical job's
// flights (as /api/flights computes them), and a long job's.
#include <benchmark/benchmark.h>

#include "explorer/api.h"

namespace {

void typical_flights(benchmark::State& state) {
    const QueryParameters q{
        {"step", "0.01"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(flights_answer(q, 3));
    }
}
BENCHMARK(typical_flights)->Unit(benchmark::kMillisecond);

void long_flights(benchmark::State& state) {
    const QueryParameters q{
        {"step", "1e-5"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(flights_answer(q, 3));
    }
}
BENCHMARK(long_flights)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
