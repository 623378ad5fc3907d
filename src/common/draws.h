#pragma once

// The two draw conventions every random choice of the module goes through.
// Both are written out by hand so that a seed gives the same search whatever
// standard library the module is built with: `random_index` reproduces the
// GNU implementation of std::uniform_int_distribution<int>(0, max - 1) on a
// 32-bit engine, and `canonical_real` that of
// std::generate_canonical<double, 53>.
//
// The graph model and the search engine both draw through them, so they live
// below both: neither subsystem includes the other's folder for them.

#include <cstdint>
#include <random>
#include <stdexcept>

namespace vizizi {

// Uniform integer in [0, max) from one or more 32-bit outputs of `engine`.
// Lemire's multiply-and-reject: an output x gives the 64-bit product
// x * max; when its low word falls below 2^32 mod max the output is
// rejected and another one is taken. The high word is the result.
inline int random_index(std::mt19937& engine, int max) {
    if (max <= 0) {
        throw std::invalid_argument("max must be positive");
    }
    const auto range = static_cast<std::uint32_t>(max);
    std::uint64_t product = static_cast<std::uint64_t>(engine()) * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
        const std::uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(engine()) * range;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(product >> 32);
}

// Real in [0, 1) made from two 32-bit outputs, the first as the low word.
inline double canonical_real(std::mt19937& engine) {
    const double low = static_cast<double>(engine());
    const double high = static_cast<double>(engine());
    const double value = (low + high * 4294967296.0) / 18446744073709551616.0;
    return value >= 1.0 ? 0.99999999999999988898 : value;
}

// Seeds an engine with the 32-bit pattern of `seed` (a seed of -1 seeds
// with 4294967295).
inline void seed_engine(std::mt19937& engine, int seed) {
    engine.seed(static_cast<std::uint32_t>(seed));
}

}  // namespace vizizi
