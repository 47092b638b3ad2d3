// The exact extended arithmetic against the x87 unit, operation by
// operation:
//
//   soft_extended_differential COUNT [SEED]
//       every pair of edge operands under every operation, then COUNT
//       random operations, each against the unit (x86-64 only);
//   soft_extended_differential --record FILE COUNT SEED
//       writes the unit's results of those operations to FILE (x86-64);
//   soft_extended_differential --check FILE COUNT SEED
//       holds this processor's exact arithmetic against them: the check
//       of a processor without the unit (run under qemu in CI).
//
// Prints how many operations it checked and the seed; exit status 1 at
// the first difference, 2 on misuse.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "soft_extended_reference.h"

namespace {

std::vector<SoftExtended> edge_operands() {
    std::vector<SoftExtended> edges;
    auto both_signs = [&edges](std::uint64_t significand, std::uint16_t exponent) {
        edges.push_back(SoftExtended::from_bits(significand, exponent));
        edges.push_back(SoftExtended::from_bits(significand, static_cast<std::uint16_t>(exponent | 0x8000)));
    };
    const std::uint64_t lead = std::uint64_t{1} << 63;
    both_signs(0, 0);                                   // zero
    both_signs(lead, 16383);                            // 1
    both_signs(lead | 1, 16383);                        // 1 and its last bit
    both_signs(~std::uint64_t{0}, 16383);               // just below 2
    both_signs(lead | (lead >> 1), 16383);              // 1.5
    both_signs(lead | 0x400, 16383);                    // 1 and half a double's last bit
    both_signs(1, 0);                                   // the smallest denormal
    both_signs(lead - 1, 0);                            // the largest denormal
    both_signs(lead, 1);                                // the smallest normal
    both_signs(~std::uint64_t{0}, 0x7ffe);              // the largest finite
    both_signs(lead, 0x7ffe);                           // a half of the largest power of two
    both_signs(lead, 16383 - 1074);                     // the smallest subnormal double
    both_signs(lead, 16383 - 1075);                     // half of it
    both_signs(lead | 1, 16383 - 1075);                 // just over half of it
    both_signs(~std::uint64_t{0} << 11, 16383 + 1023);  // the largest double
    both_signs(~std::uint64_t{0} << 10, 16383 + 1023);  // half a last bit above it
    both_signs(lead, 0x7fff);                           // infinity
    both_signs(lead | (lead >> 1), 0x7fff);             // the default NaN's kind: quiet
    both_signs(lead | 5, 0x7fff);                       // a signalling NaN
    return edges;
}

// The operations checked, in order: every pair of edge operands under
// every operation, then `count` random ones from `seed`.
template <class Visit>
bool for_each_operation(long long count, std::uint64_t seed, Visit visit) {
    const std::vector<SoftExtended> edges = edge_operands();
    for (int op = 0; op < operation_count; ++op) {
        for (const SoftExtended& a : edges) {
            for (const SoftExtended& b : edges) {
                Operands o{static_cast<Operation>(op), a, b};
                // A conversion from a double reads a's bits as one.
                if (o.op == Operation::from_double)
                    o.a = SoftExtended::from_bits(a.significand() ^ (b.significand() >> 11), 0);
                if (!visit(o)) return false;
            }
        }
    }
    std::mt19937_64 rng(seed);
    for (long long k = 0; k < count; ++k) {
        if (!visit(random_operands(rng))) return false;
    }
    return true;
}

// A result as ten bytes, least significant first whatever the processor's
// byte order, so that a recording made here reads the same on s390x.
[[maybe_unused]] std::array<unsigned char, 10> bytes_of(const Result& r) {
    std::array<unsigned char, 10> bytes{};
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(r.significand >> (8 * k));
    bytes[8] = static_cast<unsigned char>(r.sign_exponent);
    bytes[9] = static_cast<unsigned char>(r.sign_exponent >> 8);
    return bytes;
}

Result result_of_bytes(const std::array<unsigned char, 10>& bytes) {
    Result r;
    for (int k = 7; k >= 0; --k) r.significand = (r.significand << 8) | bytes[k];
    r.sign_exponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    return r;
}

bool differs(const Operands& o, const Result& expected, const char* against) {
    const Result soft = soft_result(o);
    if (same_result(o, soft, expected)) return false;
    std::printf("difference at %s: %s, %s %s\n", describe(o).c_str(), describe(soft).c_str(), against,
                describe(expected).c_str());
    return true;
}

int usage() {
    (void)std::fprintf(stderr,
                       "usage: soft_extended_differential COUNT [SEED]\n"
                       "       soft_extended_differential --record|--check FILE COUNT SEED\n");
    return 2;
}

#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
int against_the_unit(long long count, std::uint64_t seed) {
    long long checked = 0;
    const bool same = for_each_operation(count, seed, [&checked](const Operands& o) {
        ++checked;
        return !differs(o, x87_result(o), "the unit");
    });
    if (!same) return 1;
    std::printf("%lld operations checked against the x87 unit (seed %llu), no difference\n", checked,
                static_cast<unsigned long long>(seed));
    return 0;
}

int record(const char* path, long long count, std::uint64_t seed) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    long long recorded = 0;
    const bool written = for_each_operation(count, seed, [file, &recorded](const Operands& o) {
        const Result r = x87_result(o);
        ++recorded;
        const std::array<unsigned char, 10> bytes = bytes_of(r);
        return std::fwrite(bytes.data(), bytes.size(), 1, file) == 1;
    });
    if (std::fclose(file) != 0 || !written) {
        std::perror(path);
        return 1;
    }
    std::printf("%lld results of the x87 unit recorded (seed %llu)\n", recorded,
                static_cast<unsigned long long>(seed));
    return 0;
}
#endif

int check(const char* path, long long count, std::uint64_t seed) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    long long checked = 0;
    const bool same = for_each_operation(count, seed, [file, path, &checked](const Operands& o) {
        std::array<unsigned char, 10> bytes{};
        if (std::fread(bytes.data(), bytes.size(), 1, file) != 1) {
            std::printf("%s ends after %lld results\n", path, checked);
            return false;
        }
        ++checked;
        return !differs(o, result_of_bytes(bytes), "recorded from the unit");
    });
    (void)std::fclose(file);  // read only: nothing to lose
    if (!same) return 1;
    std::printf(
        "%lld operations checked against the x87 unit's recorded results (seed %llu), no difference\n",
        checked, static_cast<unsigned long long>(seed));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--record") == 0 || std::strcmp(argv[1], "--check") == 0)) {
        if (argc != 5) return usage();
        const long long count = std::atoll(argv[3]);
        const std::uint64_t seed = std::strtoull(argv[4], nullptr, 10);
        if (std::strcmp(argv[1], "--check") == 0) return check(argv[2], count, seed);
#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
        return record(argv[2], count, seed);
#else
        (void)std::fprintf(stderr, "soft_extended_differential: no x87 unit here to record from\n");
        return 2;
#endif
    }
    if (argc < 2 || argc > 3) return usage();
#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
    return against_the_unit(std::atoll(argv[1]), argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
#else
    (void)std::fprintf(stderr,
                       "soft_extended_differential: no x87 unit here; use --check with recorded results\n");
    return 2;
#endif
}
