#include "models/kernels.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "models/models.h"

#if TRAJECTORY_MODEL_KERNELS

namespace {

bool same_bits(const Point& a, const Point& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
    return (kernel_agrees(std::get<K>(model_starts)(p), 500) && ...);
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
    for (const Parameters& p : sets) {
        if (!kernels_agree_on(p, std::make_index_sequence<std::tuple_size_v<decltype(model_starts)>>()))
            return false;
    }
    return true;
}

}  // namespace

bool model_kernels_agree() {
    static const bool agree = check_kernels();
    return agree;
}

#else

bool model_kernels_agree() { return false; }

#endif
