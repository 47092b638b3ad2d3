// The number text against std::to_chars and snprintf, on the kind of
// values a trajectory file holds, and the models' cost per point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "formats/number_text.h"
#include "models/closed_form.h"
#include "models/kernels.h"
#include "models/verlet.h"

namespace {

// Coordinates of a typical flight: mostly between 1e-3 and 1e2, some tiny.
std::vector<double> trajectory_like_values() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> magnitude(-3, 2);
    std::vector<double> values(4096);
    std::generate(values.begin(), values.end(),
                  [&] { return std::pow(10.0, magnitude(rng)) * (rng() % 8 == 0 ? -1 : 1); });
    return values;
}

// Times `write(buffer, value)` over the values above, one a call.
template <class Write>
void number_text(benchmark::State& state, Write write) {
    const auto values = trajectory_like_values();
    char buffer[64];
    std::size_t k = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(write(buffer, values[k++ & 4095]));
        benchmark::ClobberMemory();
    }
}

void BM_write_number(benchmark::State& state) {
    number_text(state, [](char* buffer, double v) { return write_number(buffer, v, 3); });
}
void BM_to_chars(benchmark::State& state) {
    number_text(state, [](char* buffer, double v) {
        return std::to_chars(buffer, buffer + 64, v, std::chars_format::general, 6).ptr;
    });
}
void BM_snprintf(benchmark::State& state) {
    number_text(state, [](char* buffer, double v) { return std::snprintf(buffer, 64, "%g", v); });
}
BENCHMARK(BM_write_number);
BENCHMARK(BM_to_chars);
BENCHMARK(BM_snprintf);

// The benchmark job: step 1e-6, 45 degrees, weight 1, resistance 0.1, speed 10.
const Parameters job = typed_parameters(1e-6, 45, 1, 0.1, 10);

template <class Source>
void points(benchmark::State& state, Source source) {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        Point p = next_point(source);
        benchmark::DoNotOptimize(p);
    }
}
void BM_no_resistance(benchmark::State& s) { points(s, start_no_resistance(job)); }
void BM_linear_resistance(benchmark::State& s) { points(s, start_linear_resistance(job)); }
void BM_quadratic_verlet(benchmark::State& s) { points(s, start_quadratic_verlet(job)); }
void BM_linear_verlet(benchmark::State& s) { points(s, start_linear_verlet(job)); }
BENCHMARK(BM_no_resistance);
BENCHMARK(BM_linear_resistance);
BENCHMARK(BM_quadratic_verlet);
BENCHMARK(BM_linear_verlet);

// The same through the source the program uses: the model's x87 kernel
// where one is built and takes the job.
template <class Model>
void fastest_points(benchmark::State& state, const Model& model) {
    with_fastest_source(model, [&](const auto& source) { points(state, source); });
}
void BM_no_resistance_fastest(benchmark::State& s) { fastest_points(s, start_no_resistance(job)); }
void BM_linear_resistance_fastest(benchmark::State& s) { fastest_points(s, start_linear_resistance(job)); }
void BM_quadratic_verlet_fastest(benchmark::State& s) { fastest_points(s, start_quadratic_verlet(job)); }
void BM_linear_verlet_fastest(benchmark::State& s) { fastest_points(s, start_linear_verlet(job)); }
BENCHMARK(BM_no_resistance_fastest);
BENCHMARK(BM_linear_resistance_fastest);
BENCHMARK(BM_quadratic_verlet_fastest);
BENCHMARK(BM_linear_verlet_fastest);

}  // namespace

BENCHMARK_MAIN();
