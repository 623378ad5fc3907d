#include "search/seeds.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vizizi {
namespace {

// First outputs of the SplitMix64 generator started from the given state.
TEST(SplitMix64, MatchesThePublishedGenerator) {
    struct Case {
        std::uint64_t state;
        std::uint64_t first_output;
    };
    const Case cases[] = {
        {0, 0xe220a8397b1dcdafULL},
        {1, 0x910a2dec89025cc1ULL},
        {0xffffffffULL, 0x73b13ba2aff181c0ULL},
        {0x8000000000000000ULL, 0x481ec0a212a9f3dbULL},
        {0xffffffffffffffffULL, 0xe4d971771b652c20ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitmix64(c.state), c.first_output) << "state " << c.state;
    }
}

TEST(DeterministicSeed, MixesAllFourInputs) {
    // Equal inputs cancel; a zero result becomes 1.
    EXPECT_EQ(deterministic_seed(0, 0, 0, 0), 1);
    EXPECT_EQ(deterministic_seed(5, 5, 7, 7), 1);
    // The mix treats iteration and slot alike.
    EXPECT_EQ(deterministic_seed(42, 0x1001, 0, 3), deterministic_seed(42, 0x1001, 3, 0));
    // A negative base seed is widened as its unsigned 32-bit pattern.
    EXPECT_EQ(deterministic_seed(-1, 0, 0, 0), deterministic_seed(0, 4294967295ULL, 0, 0));
    EXPECT_NE(deterministic_seed(-1, 0, 0, 0), deterministic_seed(0, ~0ULL, 0, 0));
}

TEST(DeterministicSeed, IsTheLow31BitsOfTheMix) {
    for (int base : {0, 1, 7, -7, 2147483647}) {
        for (std::uint64_t stream : {0x1001ULL, 0x2002ULL, 0xF001ULL}) {
            for (std::uint64_t iteration : {0ULL, 1ULL, 50ULL}) {
                const std::uint64_t mix = splitmix64(static_cast<std::uint32_t>(base)) ^
                                          splitmix64(stream) ^ splitmix64(iteration) ^
                                          splitmix64(3);
                const int seed = deterministic_seed(base, stream, iteration, 3);
                const auto low = static_cast<int>(mix & 0x7fffffffULL);
                EXPECT_EQ(seed, low == 0 ? 1 : low);
                EXPECT_GE(seed, 1);
            }
        }
    }
}

}  // namespace
}  // namespace vizizi
