#include "models/kernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "models/models.h"

#if TRAJECTORY_MODEL_KERNELS

namespace {

std::uint64_t bits_of(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The same bits: a NaN is its own bits, and -0 is not 0.
bool same_bits(const Point& a, const Point& b) {
    return bits_of(a.x) == bits_of(b.x) && bits_of(a.y) == bits_of(b.y);
}

// The model's first `count` points from the kernel and from the twin.
template <class Model>
bool kernel_agrees(const Model& model, int count) {
    decltype(kernel_for(model)) kernel;
    if (!start_kernel(model, kernel)) return false;
    Model twin = model;
    for (int n = 0; n < count; ++n) {
        if (!same_bits(next_point(kernel), next_point(twin))) return false;
    }
    return true;
}

template <std::size_t... K>
bool kernels_agree_on(const Parameters& p, std::index_sequence<K...>) {
    return (kernel_agrees(std::get<K>(model_starts)(p), 64) && ...);
}

bool check_kernels() {
    // Parameter sets that round differently in every formula: a launch
    // up and to the right, one near the vertical, one against a pushing
    // resistance.
    const Parameters sets[] = {
        typed_parameters(0.01, 45, 1, 0.1, 10),
        typed_parameters(0.003, 89, 2.5, 0.7, 33),
        typed_parameters(0.05, 30, 1, -0.05, 10),
    };
    return std::all_of(std::begin(sets), std::end(sets), [](const Parameters& p) {
        return kernels_agree_on(p, std::make_index_sequence<std::tuple_size_v<decltype(model_starts)>>());
    });
}

}  // namespace

bool model_kernels_agree() {
    static const bool agree = check_kernels();
    return agree;
}

#else

bool model_kernels_agree() { return false; }

#endif
