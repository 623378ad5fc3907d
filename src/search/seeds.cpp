/*
 * Mixes all four inputs with SplitMix64 and combines them by XOR.
 */
#include "search/seeds.h"

namespace vizizi {

int deterministic_seed(int base_seed, std::uint64_t stream_id,
                       std::uint64_t iteration, std::uint64_t slot) {
    const std::uint64_t base = static_cast<std::uint32_t>(base_seed);
    const std::uint64_t mixed = splitmix64(base) ^ splitmix64(stream_id) ^
                                splitmix64(iteration) ^ splitmix64(slot);
    const auto seed = static_cast<int>(mixed & 0x7fffffffULL);
    // Zero becomes 1, so no seed is ever 0.
    return seed == 0 ? 1 : seed;
}

}  // namespace vizizi
