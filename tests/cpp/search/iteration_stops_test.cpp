#include "search/iteration_stops.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vizizi {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
constexpr auto best = StepKind::best_removal;
constexpr auto other = StepKind::other_removal;
constexpr auto insertion = StepKind::insertion;

// Costs with every kind measured.
StepCosts measured(StepCosts::Duration best_cost, StepCosts::Duration other_cost,
                   StepCosts::Duration insertion_cost) {
    StepCosts costs;
    costs.note(best, best_cost);
    costs.note(other, other_cost);
    costs.note(insertion, insertion_cost);
    return costs;
}

// A kind of step that has not been measured counts as long, but only when
// the iteration may take it: theta decides which removals may come.
TEST(StepCosts, KindsNotMeasuredCountAsLongWhereTheyMayCome) {
    StepCosts costs;
    EXPECT_TRUE(costs.may_run_long(1, true, true));
    costs.note(other, microseconds(10));
    costs.note(insertion, microseconds(10));
    EXPECT_FALSE(costs.may_run_long(1, false, true));  // theta 0: never the best
    EXPECT_TRUE(costs.may_run_long(1, true, true));
    EXPECT_TRUE(costs.may_run_long(1, true, false));
    costs.note(best, microseconds(10));
    EXPECT_FALSE(costs.may_run_long(1, true, true));
}

// The dearer removal kind that may come, and the re-insertion, taken as
// many times as the batch has removals.
TEST(StepCosts, AnIterationIsLongWhenItsBatchOfTheDearerStepsIs) {
    const StepCosts costs = measured(milliseconds(19), milliseconds(1), milliseconds(1));
    EXPECT_TRUE(costs.may_run_long(1, true, true));    // 19 + 1 ms
    EXPECT_FALSE(costs.may_run_long(1, false, true));  // 1 + 1 ms
    EXPECT_FALSE(costs.may_run_long(9, false, true));  // 9 x 2 ms
    EXPECT_TRUE(costs.may_run_long(10, false, true));  // 10 x 2 ms
    // A huge batch of dear steps does not overflow.
    const StepCosts dear = measured(milliseconds(1) * 3'600'000, milliseconds(1), milliseconds(1));
    EXPECT_TRUE(dear.may_run_long(2'000'000'000, true, true));
}

// The pattern that a rule by the iteration before misses: cheap steps of
// the other kinds come between dear best removals, and every iteration that
// may draw the best removal still counts as long. A dear measurement fades
// only slowly as cheaper ones of its own kind follow, since one kind's cost
// varies from node to node.
TEST(StepCosts, ADearBestRemovalStaysDearWhileCheapStepsComeBetween) {
    StepCosts costs = measured(milliseconds(400), microseconds(20), microseconds(50));
    for (int i = 0; i < 100; ++i) {
        costs.note(other, microseconds(20));
        costs.note(insertion, microseconds(50));
        EXPECT_TRUE(costs.may_run_long(1, true, true));
        EXPECT_FALSE(costs.may_run_long(1, false, true));
    }
    int cheap_best_removals = 0;
    while (costs.may_run_long(1, true, true)) {
        costs.note(best, milliseconds(1));
        ++cheap_best_removals;
    }
    // 400 ms fades by an eighth at each: past 20 ms after 23.
    EXPECT_EQ(cheap_best_removals, 23);
}

// An iteration that was not looked at inside but lasted long says that its
// kinds of steps may cost that much: they count as dear again. A short one
// changes nothing.
TEST(StepCosts, ALongUnwatchedIterationMakesTheKindsThatItTookDear) {
    StepCosts costs = measured(milliseconds(1), milliseconds(1), milliseconds(1));
    costs.note_unwatched(milliseconds(19), StepCosts::bit(best) | StepCosts::bit(insertion));
    EXPECT_FALSE(costs.may_run_long(1, true, true));
    costs.note_unwatched(milliseconds(300), StepCosts::bit(best));
    EXPECT_TRUE(costs.may_run_long(1, true, true));
    EXPECT_FALSE(costs.may_run_long(1, false, true));
    costs.note_unwatched(milliseconds(20), StepCosts::bit(insertion));
    EXPECT_TRUE(costs.may_run_long(1, false, true));
}

}  // namespace
}  // namespace vizizi
