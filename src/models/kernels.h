#pragma once

#include <cmath>
#include <cstdint>

#include "models/closed_form.h"
#include "models/extended.h"
#include "models/parameters.h"
#include "models/verlet.h"

// The four models' arithmetic as fixed x87 sequences, each the very
// operations of its model's formulas in their order, so every point is bit
// for bit the model's own. What they avoid is the compiler's 80-bit
// traffic: GCC keeps the loop's extended constants (m/r, r/m, the closed
// form's products) in memory and reloads each with `fldt`, a slow
// microcoded load, at every point, and saves widened doubles the same way.
// Here every operand is a double or an integer: an extended constant is
// held as two doubles whose extended sum is exactly it (hi + lo), and each
// rounding to double is a plain 64-bit store.
//
// The models themselves (closed_form.h, verlet.h) stay the portable twins:
// they are what runs on any other processor or compiler (in the exact
// integer arithmetic of soft_extended.h where there is no x87 unit), in a
// build with TRAJECTORY_PORTABLE_MODELS or TRAJECTORY_SOFT_EXTENDED, for a
// parameter set whose constants do not split into two doubles (an infinite
// m/r, say), and wherever the check before the first run
// (model_kernels_agree, below) finds a kernel that disagrees with its twin.

// The sequences name a dozen memory operands each; without optimisation
// (a Debug build) GCC has no registers left to address them, so there the
// models run as their portable twins. A build of the exact integer
// arithmetic (TRAJECTORY_SOFT_EXTENDED) runs the twins too: it is what
// they are held against the unit by.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__OPTIMIZE__) && \
    !defined(TRAJECTORY_PORTABLE_MODELS) && !defined(TRAJECTORY_SOFT_EXTENDED)
#define TRAJECTORY_MODEL_KERNELS 1
#else
#define TRAJECTORY_MODEL_KERNELS 0
#endif

inline constexpr bool model_kernels_built = TRAJECTORY_MODEL_KERNELS == 1 && extended_is_x87;

// An extended value as two doubles: hi + lo, added in extended precision,
// is the value exactly.
struct SplitExtended {
    double hi;
    double lo;
};

// False when `v` has no such pair: infinite, not a number, or with a low
// part beyond a double's range (a value near the smallest doubles).
inline bool split_exactly(extended v, SplitExtended& out) {
    out.hi = static_cast<double>(v);
    out.lo = static_cast<double>(v - out.hi);
    return std::isfinite(out.hi) && std::isfinite(out.lo) && extended(out.hi) + out.lo == v;
}

#if TRAJECTORY_MODEL_KERNELS

// Operands the sequences take from memory.
inline constexpr double kernel_zero = 0;
inline constexpr double kernel_half = 0.5;

// The x87 registers every sequence may use; each leaves the stack empty.
#define TRAJECTORY_X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// In GNU as, the register-to-register `fsubrp` with no operands is
// ST(1) = ST(1) - ST(0), popped: the earlier operand less the later one.

// --- Without air resistance ---------------------------------------------

struct NoResistanceKernel {
    NoResistance twin;
};

inline bool start_kernel(const NoResistance& twin, NoResistanceKernel& k) {
    k.twin = twin;
    return true;  // all its operands are doubles
}

inline Point next_point(NoResistanceKernel& k) {
    NoResistance& s = k.twin;
    const std::int32_t i = s.i++;
    Point p;
    // x = Vo * step * i * cos_a
    // y = sin_a * Vo * i * step - (g * i * step * i * step) * 0.5
    __asm__(
        "fildl %[i]\n\t"
        "fldl %[Vo]\n\t"
        "fmull %[step]\n\t"
        "fmul %%st(1), %%st\n\t"
        "fmull %[cos_a]\n\t"
        "fstpl %[x]\n\t"
        "fldl %[sin_a]\n\t"
        "fmull %[Vo]\n\t"
        "fmul %%st(1), %%st\n\t"
        "fmull %[step]\n\t"
        "fldl %[g]\n\t"
        "fmul %%st(2), %%st\n\t"
        "fmull %[step]\n\t"
        "fmul %%st(2), %%st\n\t"
        "fmull %[step]\n\t"
        "fmull %[half]\n\t"
        "fsubrp\n\t"
        "fstpl %[y]\n\t"
        "fstp %%st(0)"
        : [x] "=m"(p.x), [y] "=m"(p.y)
        : [Vo] "m"(s.Vo), [step] "m"(s.step), [i] "m"(i), [cos_a] "m"(s.cos_a), [sin_a] "m"(s.sin_a),
          [g] "m"(s.g), [half] "m"(kernel_half)
        : TRAJECTORY_X87_CLOBBERS);
    return p;
}

// --- The closed form with linear resistance -----------------------------

// Each point's exponential is the long part of its work, and the points are
// independent, so the kernel runs ahead: a call finishes point n from the
// exponential taken a call before, takes the exponential of n + 1 from the
// argument formed a call before, and forms the argument of n + 2. The
// processor so has the exponentials in flight while the text of the points
// before them is formed.
struct LinearResistanceKernel {
    LinearResistance twin;
    SplitExtended m_r;      // m / r
    SplitExtended m_r_Vx;   // (m / r) * Vx
    SplitExtended m_r_Vy;   // (m / r) * ((m / r) * g + Vy)
    double E_next;          // the exponential of point i
    double argument_after;  // the exponential's argument of point i + 1
};

// The exponential's argument of point i: -r * i * step / m.
inline double linear_resistance_argument(const LinearResistance& s, std::int32_t i) {
    double argument = 0;
    __asm__(
        "fldl %[r]\n\t"
        "fchs\n\t"
        "fimull %[i]\n\t"
        "fmull %[step]\n\t"
        "fdivl %[m]\n\t"
        "fstpl %[argument]"
        : [argument] "=m"(argument)
        : [r] "m"(s.r), [i] "m"(i), [step] "m"(s.step), [m] "m"(s.m)
        : TRAJECTORY_X87_CLOBBERS);
    return argument;
}

inline bool start_kernel(const LinearResistance& twin, LinearResistanceKernel& k) {
    k.twin = twin;
    if (!split_exactly(twin.m_over_r, k.m_r) || !split_exactly(twin.m_r_Vx, k.m_r_Vx) ||
        !split_exactly(twin.m_r_Vy, k.m_r_Vy))
        return false;
    k.E_next = std::exp(linear_resistance_argument(k.twin, twin.i));
    k.argument_after = linear_resistance_argument(k.twin, twin.i + 1);
    return true;
}

inline Point next_point(LinearResistanceKernel& k) {
    LinearResistance& s = k.twin;
    const std::int32_t i = s.i++;
    const double E = k.E_next;
    k.E_next = std::exp(k.argument_after);
    k.argument_after = linear_resistance_argument(s, i + 2);
    Point p;
    // x = (1 - E) * (m/r * Vx) + 0
    // y = (1 - E) * (m/r * (m/r * g + Vy)) + 0 - i * g * step * m/r
    __asm__(
        "fld1\n\t"
        "fsubl %[E]\n\t"
        "fldl %[kx_hi]\n\t"
        "faddl %[kx_lo]\n\t"
        "fmul %%st(1), %%st\n\t"
        "faddl %[zero]\n\t"
        "fstpl %[x]\n\t"
        "fldl %[ky_hi]\n\t"
        "faddl %[ky_lo]\n\t"
        "fmulp\n\t"
        "faddl %[zero]\n\t"
        "fildl %[i]\n\t"
        "fmull %[g]\n\t"
        "fmull %[step]\n\t"
        "fldl %[mr_hi]\n\t"
        "faddl %[mr_lo]\n\t"
        "fmulp\n\t"
        "fsubrp\n\t"
        "fstpl %[y]"
        : [x] "=m"(p.x), [y] "=m"(p.y)
        : [E] "m"(E), [kx_hi] "m"(k.m_r_Vx.hi), [kx_lo] "m"(k.m_r_Vx.lo), [ky_hi] "m"(k.m_r_Vy.hi),
          [ky_lo] "m"(k.m_r_Vy.lo), [mr_hi] "m"(k.m_r.hi), [mr_lo] "m"(k.m_r.lo), [zero] "m"(kernel_zero),
          [i] "m"(i), [g] "m"(s.g), [step] "m"(s.step)
        : TRAJECTORY_X87_CLOBBERS);
    return p;
}

// --- Position Verlet, quadratic resistance ------------------------------

// The Verlet kernels move their positions on a step (x1 = x2, x2 = x3,
// the same for y) within the sequence, each by an 8-byte load of an 8-byte
// store. Left to the compiler, the pairs were moved as 16-byte vectors,
// whose load of the two fresh 8-byte stores cannot be forwarded and waited
// for them on the step's chain.
#define KERNEL_SHIFT_X \
    "fldl %[x2]\n\t"   \
    "fstpl %[x1]\n\t"  \
    "fldl %[x3]\n\t"   \
    "fstpl %[x2]"
#define KERNEL_SHIFT_Y \
    "fldl %[y2]\n\t"   \
    "fstpl %[y1]\n\t"  \
    "fldl %[y3]\n\t"   \
    "fstpl %[y2]"

// What both Verlet kernels hold beside their twin.
template <class Twin>
struct VerletKernel {
    Twin twin;
    SplitExtended r_m;  // r / m
    double two_step;    // 2 * step, exact as a double
};

template <class Twin>
inline bool start_kernel(const Twin& twin, VerletKernel<Twin>& k) {
    k.twin = twin;
    k.two_step = 2 * twin.step;
    return split_exactly(twin.r_over_m, k.r_m) && std::isfinite(k.two_step);
}

using QuadraticVerletKernel = VerletKernel<QuadraticVerlet>;

inline Point next_point(QuadraticVerletKernel& k) {
    QuadraticVerlet& s = k.twin;
    double sum_of_squares = 0;
    // x3 = 2 * x2 - x1 - r/m * Vn * Vxn * step * step
    // y3 = 2 * y2 - y1 - (r/m * Vn * Vyn + g) * step * step
    // Vxn = (x3 - x1) / (2 * step), Vyn the same
    // Vn = sqrt(Vxn * Vxn + Vyn * Vyn), the sum rounded to double
    __asm__(
        "fldl %[x2]\n\t"
        "fadd %%st, %%st\n\t"
        "fsubl %[x1]\n\t"
        "fldl %[rm_hi]\n\t"
        "faddl %[rm_lo]\n\t"
        "fmull %[Vn]\n\t"
        "fmull %[Vxn]\n\t"
        "fmull %[step]\n\t"
        "fmull %[step]\n\t"
        "fsubrp\n\t"
        "fstpl %[x3]\n\t"
        "fldl %[y2]\n\t"
        "fadd %%st, %%st\n\t"
        "fsubl %[y1]\n\t"
        "fldl %[rm_hi]\n\t"
        "faddl %[rm_lo]\n\t"
        "fmull %[Vn]\n\t"
        "fmull %[Vyn]\n\t"
        "faddl %[g]\n\t"
        "fmull %[step]\n\t"
        "fmull %[step]\n\t"
        "fsubrp\n\t"
        "fstpl %[y3]\n\t"
        "fldl %[x3]\n\t"
        "fsubl %[x1]\n\t"
        "fdivl %[two_step]\n\t"
        "fstpl %[Vxn]\n\t"
        "fldl %[y3]\n\t"
        "fsubl %[y1]\n\t"
        "fdivl %[two_step]\n\t"
        "fstpl %[Vyn]\n\t"
        "fldl %[Vxn]\n\t"
        "fmul %%st, %%st\n\t"
        "fldl %[Vyn]\n\t"
        "fmul %%st, %%st\n\t"
        "faddp\n\t"
        "fstpl %[sum]\n\t" KERNEL_SHIFT_X "\n\t" KERNEL_SHIFT_Y
        : [x1] "+m"(s.x1), [x2] "+m"(s.x2), [x3] "+m"(s.x3), [y1] "+m"(s.y1), [y2] "+m"(s.y2),
          [y3] "+m"(s.y3), [Vxn] "+m"(s.Vxn), [Vyn] "+m"(s.Vyn), [sum] "=m"(sum_of_squares)
        : [rm_hi] "m"(k.r_m.hi), [rm_lo] "m"(k.r_m.lo), [Vn] "m"(s.Vn), [step] "m"(s.step), [g] "m"(s.g),
          [two_step] "m"(k.two_step)
        : TRAJECTORY_X87_CLOBBERS);
    s.Vn = std::sqrt(sum_of_squares);
    return {s.x3, s.y3};
}

// --- Position Verlet, linear resistance ---------------------------------

using LinearVerletKernel = VerletKernel<LinearVerlet>;

// The x and y halves of a step share nothing but the constants, so the
// step can be taken a half at a time (domain/flight.h puts the first
// number of a line's text between them).
// x3 = 2 * x2 - x1 - r/m * Vxn2 * step * step, Vxn2 = (x3 - x1) / (2 * step)
inline void next_point_x(LinearVerletKernel& k) {
    // cppcheck-suppress constVariable ; the sequence writes it
    LinearVerlet& s = k.twin;
    __asm__(
        "fldl %[x2]\n\t"
        "fadd %%st, %%st\n\t"
        "fsubl %[x1]\n\t"
        "fldl %[rm_hi]\n\t"
        "faddl %[rm_lo]\n\t"
        "fmull %[Vxn]\n\t"
        "fmull %[step]\n\t"
        "fmull %[step]\n\t"
        "fsubrp\n\t"
        "fstpl %[x3]\n\t"
        "fldl %[x3]\n\t"
        "fsubl %[x1]\n\t"
        "fdivl %[two_step]\n\t"
        "fstpl %[Vxn]\n\t" KERNEL_SHIFT_X
        : [x1] "+m"(s.x_1), [x2] "+m"(s.x_2), [x3] "+m"(s.x_3), [Vxn] "+m"(s.Vxn2)
        : [rm_hi] "m"(k.r_m.hi), [rm_lo] "m"(k.r_m.lo), [step] "m"(s.step), [two_step] "m"(k.two_step)
        : TRAJECTORY_X87_CLOBBERS);
}

// y3 = 2 * y2 - y1 - (r/m * Vyn2 + g) * step * step, Vyn2 = (y3 - y1) / (2 * step)
// Returns the point, the step done.
inline Point next_point_y(LinearVerletKernel& k) {
    // cppcheck-suppress constVariable ; the sequence writes it
    LinearVerlet& s = k.twin;
    __asm__(
        "fldl %[y2]\n\t"
        "fadd %%st, %%st\n\t"
        "fsubl %[y1]\n\t"
        "fldl %[rm_hi]\n\t"
        "faddl %[rm_lo]\n\t"
        "fmull %[Vyn]\n\t"
        "faddl %[g]\n\t"
        "fmull %[step]\n\t"
        "fmull %[step]\n\t"
        "fsubrp\n\t"
        "fstpl %[y3]\n\t"
        "fldl %[y3]\n\t"
        "fsubl %[y1]\n\t"
        "fdivl %[two_step]\n\t"
        "fstpl %[Vyn]\n\t" KERNEL_SHIFT_Y
        : [y1] "+m"(s.y_1), [y2] "+m"(s.y_2), [y3] "+m"(s.y_3), [Vyn] "+m"(s.Vyn2)
        : [rm_hi] "m"(k.r_m.hi), [rm_lo] "m"(k.r_m.lo), [step] "m"(s.step), [g] "m"(s.g),
          [two_step] "m"(k.two_step)
        : TRAJECTORY_X87_CLOBBERS);
    return {s.x_3, s.y_3};
}

inline Point next_point(LinearVerletKernel& k) {
    next_point_x(k);
    return next_point_y(k);
}

#undef KERNEL_SHIFT_X
#undef KERNEL_SHIFT_Y
#undef TRAJECTORY_X87_CLOBBERS

// Each model's kernel type, for with_fastest_source (never called).
NoResistanceKernel kernel_for(const NoResistance&);
LinearResistanceKernel kernel_for(const LinearResistance&);
QuadraticVerletKernel kernel_for(const QuadraticVerlet&);
LinearVerletKernel kernel_for(const LinearVerlet&);

#endif  // TRAJECTORY_MODEL_KERNELS

// Whether every kernel gives its twin's points bit for bit on a few
// parameter sets, checked once, at the first call. False where no kernels
// are built.
bool model_kernels_agree();

// Calls `use` with the source of the model's points that is fastest here:
// its kernel where kernels are built, agree with their twins and take this
// parameter set; else the model itself. Both give the same points.
template <class Model, class Use>
decltype(auto) with_fastest_source(const Model& model, Use&& use) {
#if TRAJECTORY_MODEL_KERNELS
    decltype(kernel_for(model)) kernel;
    if (model_kernels_agree() && start_kernel(model, kernel)) return use(kernel);
#endif
    return use(model);
}
