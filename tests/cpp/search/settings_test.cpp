/*
 * Checks how resolve_chns_config turns the search name in SolverConfig into CHNS settings, and how
 * ChnsSchedule derives a batch size and an idle limit from those settings and an engine. The
 * schedule tests compare the engine with a copy to pin exactly how many outputs each schedule
 * consumes. The failure tests pin each exception type and message.
 */
#include "search/settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "search/chns_schedule.h"

namespace vizizi {
namespace {

SolverConfig with_search(const std::string& search) {
    SolverConfig config;
    config.search = search;
    return config;
}

// The default search value turns randomisation on and CHNS-ADAPT turns it off, whatever
// config.chns says; other fields such as max_idle_steps pass through unchanged.
TEST(ResolveChnsConfig, NamedStrategiesSetOnlyTheScheduleFlag) {
    SolverConfig config;
    config.chns.randomize_batch_and_idle = false;
    config.chns.max_idle_steps = 77;
    CHNSConfig resolved = resolve_chns_config(config);
    EXPECT_TRUE(resolved.randomize_batch_and_idle);
    EXPECT_EQ(resolved.max_idle_steps, 77);
    EXPECT_EQ(resolved.min_batch_size, 2);

    config.search = "CHNS-ADAPT";
    config.chns.randomize_batch_and_idle = true;
    resolved = resolve_chns_config(config);
    EXPECT_FALSE(resolved.randomize_batch_and_idle);
    EXPECT_EQ(resolved.max_idle_steps, 77);
    EXPECT_EQ(resolved.max_batch_size, 10);
}

// The text after CHNS is read like std::stoi: leading whitespace, a plus sign, leading zeros and
// trailing characters are all accepted, and the number fixes both batch bounds.
TEST(ResolveChnsConfig, FixedBatchIsReadLikeStoi) {
    for (const char* text : {"CHNS8", "CHNS 8", "CHNS+8", "CHNS08", "CHNS8abc", "CHNS\t\n8"}) {
        const CHNSConfig resolved = resolve_chns_config(with_search(text));
        EXPECT_EQ(resolved.min_batch_size, 8) << text;
        EXPECT_EQ(resolved.max_batch_size, 8) << text;
        EXPECT_FALSE(resolved.randomize_batch_and_idle) << text;
    }
}

TEST(ResolveChnsConfig, Failures) {
    struct Case {
        std::string search;
        std::string message;
        int kind;  // 0 invalid_argument, 1 out_of_range, 2 runtime_error
    };
    // Only the exact CHNS-ADAPT is named, so CHNS-ADAPTIVE and CHNS-adapt fall through to the
    // number parse and fail there. Values that parse but are not positive fail later with
    // runtime_error, and the CHNS prefix itself is case sensitive.
    const Case cases[] = {
        {"CHNSx", "stoi", 0},
        {"CHNS-ADAPTIVE", "stoi", 0},
        {"CHNS-adapt", "stoi", 0},
        {"CHNS ", "stoi", 0},
        {"CHNS99999999999", "stoi", 1},
        {"CHNS0", "CHNS fixed batch size must be positive", 2},
        {"CHNS-5", "CHNS fixed batch size must be positive", 2},
        {"chns", "Unsupported search strategy: chns", 2},
        {"CHN", "Unsupported search strategy: CHN", 2},
        {"", "Unsupported search strategy: ", 2},
        {"XCHNS", "Unsupported search strategy: XCHNS", 2},
    };
    // invalid_argument and out_of_range derive from logic_error, not runtime_error, so each
    // handler catches only its own kind, and `kind` tells them apart.
    for (const Case& c : cases) {
        try {
            resolve_chns_config(with_search(c.search));
            ADD_FAILURE() << "no exception for '" << c.search << "'";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(c.kind, 0) << c.search;
            EXPECT_EQ(error.what(), c.message);
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(c.kind, 1) << c.search;
            EXPECT_EQ(error.what(), c.message);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(c.kind, 2) << c.search;
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(ResolveChnsConfig, ResolvedSettingsStartAsTheDefaults) {
    const SolverConfig config;
    const CHNSConfig defaults;
    EXPECT_EQ(config.resolved_chns.max_idle_steps, defaults.max_idle_steps);
    EXPECT_EQ(config.resolved_chns.theta, defaults.theta);
    EXPECT_EQ(config.resolved_chns.random_max_idle_steps, defaults.random_max_idle_steps);
}

// The randomised schedule: the batch size is the engine's first draw and the
// idle limit follows from it.
TEST(ChnsSchedule, RandomisedScheduleDrawsOneBatchSize) {
    struct Case {
        int batch_min, batch_max, expected_batch, expected_idle;
    };
    // Min and max are equal, so the drawn batch is fixed. The idle limits fit integer 2000 / batch
    // held between 40 and 1000: 3 gives 666, 10 gives 200, 49 gives 40.
    const Case cases[] = {
        {1, 1, 1, 1000}, {2, 2, 2, 1000}, {3, 3, 3, 666}, {10, 10, 10, 200}, {49, 49, 49, 40},
        {50, 50, 50, 40},
    };
    for (const Case& c : cases) {
        CHNSConfig config;
        config.random_batch_min = c.batch_min;
        config.random_batch_max = c.batch_max;
        std::mt19937 engine(3);
        std::mt19937 reference(3);
        const ChnsSchedule schedule(config, engine);
        EXPECT_EQ(schedule.batch_size(0), c.expected_batch);
        EXPECT_EQ(schedule.batch_size(999), c.expected_batch);
        EXPECT_EQ(schedule.idle_limit(), c.expected_idle);
        // Even a range of one consumes one engine output, which the state comparison checks.
        reference.discard(1);  // a range of one still takes one output
        EXPECT_EQ(engine, reference);
    }

    CHNSConfig config;  // defaults: 1 to 50
    std::mt19937 engine(11);
    std::mt19937 reference(11);
    const ChnsSchedule schedule(config, engine);
    // The default range of 1 to 50 must be drawn as 1 plus a uniform value in 0..49, the same draw
    // the reference makes.
    EXPECT_EQ(schedule.batch_size(0), 1 + std::uniform_int_distribution<int>(0, 49)(reference));
}

// The minimum of 900 exceeds the maximum of 300, and the result shows the upper bound is applied
// last.
TEST(ChnsSchedule, UpperIdleClampWins) {
    CHNSConfig config;
    config.random_batch_min = config.random_batch_max = 4;
    config.random_min_idle_steps = 900;
    config.random_max_idle_steps = 300;
    std::mt19937 engine(1);
    EXPECT_EQ(ChnsSchedule(config, engine).idle_limit(), 300);
}

TEST(ChnsSchedule, FixedAndGrowingSchedules) {
    CHNSConfig config;
    config.randomize_batch_and_idle = false;
    std::mt19937 engine(1);
    const std::mt19937 untouched = engine;

    const ChnsSchedule growing(config, engine);  // 2 to 10, +2 every 100 idle
    EXPECT_EQ(growing.idle_limit(), 500);
    // Starting from 2, idle 250 gives 2 + 2 * (250 / 100) = 6, and idle 400 already reaches the
    // maximum of 10.
    const std::pair<int, int> steps[] = {{0, 2},   {99, 2},  {100, 4}, {250, 6},
                                         {399, 8}, {400, 10}, {499, 10}};
    for (const auto& [idle, batch] : steps) {
        EXPECT_EQ(growing.batch_size(idle), batch) << "idle " << idle;
    }

    config.min_batch_size = config.max_batch_size = 5;
    config.batch_idle_threshold = 0;  // never divided by on a fixed batch
    const ChnsSchedule fixed(config, engine);
    EXPECT_EQ(fixed.batch_size(0), 5);
    EXPECT_EQ(fixed.batch_size(12345), 5);
    EXPECT_EQ(engine, untouched);  // neither draws
}

TEST(ChnsSchedule, GrowthDoesNotOverflow) {
    CHNSConfig config;
    config.randomize_batch_and_idle = false;
    config.batch_idle_threshold = 1;
    config.max_batch_size = 2147483647;
    config.max_idle_steps = 2147483647;
    std::mt19937 engine(1);
    // Growing by 2 per idle step from 2 would pass INT_MAX here, yet the result stops at
    // max_batch_size without wrapping.
    EXPECT_EQ(ChnsSchedule(config, engine).batch_size(2147483646), 2147483647);
}

TEST(ChnsSchedule, SettingsWithoutASchedule) {
    struct Case {
        const char* what;
        void (*apply)(CHNSConfig&);
        const char* message;
    };
    const Case cases[] = {
        {"empty random range", [](CHNSConfig& c) { c.random_batch_max = 0; },
         "max must be positive"},
        {"random batch of zero", [](CHNSConfig& c) { c.random_batch_min = 0; },
         "CHNS random_batch_min must be at least 1"},
        {"negative random batch", [](CHNSConfig& c) { c.random_batch_min = -4; },
         "CHNS random_batch_min must be at least 1"},
        {"growing without threshold",
         [](CHNSConfig& c) {
             // Min 2 and max 10 are left as defaults, so the batch grows, and a threshold of 0 is
             // rejected.
             c.randomize_batch_and_idle = false;
             c.batch_idle_threshold = 0;
         },
         "CHNS batch_idle_threshold must be at least 1 when the batch grows"},
    };
    for (const Case& c : cases) {
        CHNSConfig config;
        c.apply(config);
        std::mt19937 engine(1);
        const std::mt19937 before = engine;
        try {
            ChnsSchedule schedule(config, engine);
            ADD_FAILURE() << c.what;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        // The engine is unchanged, so validation happens before any draw.
        EXPECT_EQ(engine, before) << c.what;
    }
}

}  // namespace
}  // namespace vizizi
