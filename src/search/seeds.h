#pragma once

// Seed derivation. Every seed of a population search is derived from the
// configured seed, a stream number per purpose, a generation and a member or
// offspring index, so that a step's seed does not depend on the draws of any
// other step.

#include <cstdint>

namespace vizizi {

// The output function of the SplitMix64 generator, applied once to x.
constexpr std::uint64_t splitmix64(std::uint64_t x) {
    std::uint64_t z = x + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A seed in [1, 2147483647]. The base seed's 32-bit pattern is widened with
// zeros, so a negative base seed is not sign-extended.
int deterministic_seed(int base_seed, std::uint64_t stream_id,
                       std::uint64_t iteration = 0, std::uint64_t slot = 0);

// Seed streams of the population engine.
namespace seed_stream {
inline constexpr std::uint64_t feasible_parents = 0xF001;
inline constexpr std::uint64_t infeasible_parents = 0xF002;
inline constexpr std::uint64_t feasible_member = 0x1001;
inline constexpr std::uint64_t infeasible_member = 0x1002;
inline constexpr std::uint64_t feasible_offspring = 0x2001;
inline constexpr std::uint64_t infeasible_offspring = 0x2002;
inline constexpr std::uint64_t exchange_repair = 0x3001;
inline constexpr std::uint64_t member_feasible_completion = 0x4001;
inline constexpr std::uint64_t member_partial_completion = 0x4002;
inline constexpr std::uint64_t member_local_search = 0x4003;
inline constexpr std::uint64_t repair_feasible_completion = 0x6001;
inline constexpr std::uint64_t repair_partial_completion = 0x6002;
inline constexpr std::uint64_t repair_first_search = 0x6003;
inline constexpr std::uint64_t repair_final_search = 0x6004;
}  // namespace seed_stream

}  // namespace vizizi
