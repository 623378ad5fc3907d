/*
 * Checks the draw helpers against standard library behaviour by running twin engines from one
 * seed. Each test requires equal values and also equal engine states afterwards, so a helper may
 * not use more or fewer outputs than the standard does.
 */
#include "common/draws.h"

#include <gtest/gtest.h>

#include <random>

namespace vizizi {
namespace {

// The draws must agree with the standard distributions of the library the
// module is built with; these checks pin them to the GNU implementation.
TEST(RandomIndex, MatchesStandardUniformIntDistribution) {
    for (int max : {1, 2, 3, 7, 10, 1000, 65537, 1 << 30, 2147483647}) {
        std::mt19937 ours(12345u + static_cast<unsigned>(max));
        std::mt19937 standard(12345u + static_cast<unsigned>(max));
        for (int i = 0; i < 2000; ++i) {
            // A fresh distribution is made for every draw, so random_index must match it without
            // keeping state between calls.
            std::uniform_int_distribution<int> dist(0, max - 1);
            ASSERT_EQ(random_index(ours, max), dist(standard)) << "max " << max << " draw " << i;
        }
        // Equal engines show that both sides used exactly the same number of outputs.
        ASSERT_EQ(ours, standard) << "engines diverged for max " << max;
    }
}

TEST(RandomIndex, RejectsAndRedraws) {
    // With max = 2^30 + 1 about one output in four is rejected, so these
    // draws are sure to meet rejections; the engines must stay in step.
    const int max = 1073741825;
    std::mt19937 ours(7);
    std::mt19937 standard(7);
    for (int i = 0; i < 5000; ++i) {
        std::uniform_int_distribution<int> dist(0, max - 1);
        ASSERT_EQ(random_index(ours, max), dist(standard));
    }
    EXPECT_EQ(ours, standard);
}

TEST(RandomIndex, OneUsesOneOutput) {
    std::mt19937 engine(99);
    std::mt19937 reference(99);
    // Even with a single possible result, one engine output is consumed.
    EXPECT_EQ(random_index(engine, 1), 0);
    reference.discard(1);
    EXPECT_EQ(engine, reference);
}

TEST(RandomIndex, NonPositiveMaxThrowsWithoutDrawing) {
    for (int max : {0, -3}) {
        std::mt19937 engine(5);
        // Saved first, so the test can show the argument check happens before any draw.
        const std::mt19937 before = engine;
        try {
            random_index(engine, max);
            FAIL() << "no exception for max " << max;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "max must be positive");
        }
        EXPECT_EQ(engine, before);
    }
}

TEST(CanonicalReal, MatchesGenerateCanonical) {
    std::mt19937 ours(2024);
    std::mt19937 standard(2024);
    for (int i = 0; i < 10000; ++i) {
        const double expected = std::generate_canonical<double, 53>(standard);
        const double got = canonical_real(ours);
        ASSERT_EQ(got, expected) << "draw " << i;
        ASSERT_GE(got, 0.0);
        ASSERT_LT(got, 1.0);
    }
    EXPECT_EQ(ours, standard);
}

TEST(CanonicalReal, UsesTwoOutputsLowWordFirst) {
    std::mt19937 engine(1);
    std::mt19937 reference(1);
    const double low = reference();
    const double high = reference();
    // The expected value is the first output plus the second times 2^32, all divided by 2^64.
    EXPECT_EQ(canonical_real(engine), (low + high * 4294967296.0) / 18446744073709551616.0);
    EXPECT_EQ(engine, reference);
}

TEST(SeedEngine, ReadsTheSeedAsUnsigned) {
    std::mt19937 engine;
    seed_engine(engine, -1);
    // Seed -1 is read as the unsigned value 4294967295.
    EXPECT_EQ(engine, std::mt19937(4294967295u));
    std::mt19937 unseeded;
    // A default-built engine uses the standard default seed 5489.
    EXPECT_EQ(unseeded, std::mt19937(5489u));
}

}  // namespace
}  // namespace vizizi
