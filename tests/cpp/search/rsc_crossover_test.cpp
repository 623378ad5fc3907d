/*
 * Checks rsc_crossover, which builds a child graph from two parents' removed sets. On
 * RecordingGraph the shared call log shows each step in order (reduce by the inherited child, an
 * optional completion, the search, the final update) and the seeds each step got. expected_child
 * and sub_seed rebuild the expected child and seeds independently. The typed tests then run it on
 * CNP_Graph and DCNP_Graph to check whole inheritance and repeatability.
 */
#include "search/rsc_crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "population_test_graph.h"

namespace vizizi {
namespace {

using testing::GraphCall;
using testing::RecordingGraph;
using NodeSet = std::unordered_set<int>;

// Sub-seed of the crossover: low 31 bits of splitmix64(seed) XOR a salt.
int sub_seed(int seed, int salt) {
    // The cast keeps a negative seed as its unsigned 32-bit pattern, so -5 enters splitmix64 as
    // 4294967291 rather than as a sign-extended 64-bit value.
    const int derived =
        static_cast<int>(splitmix64(static_cast<std::uint32_t>(seed)) & 0x7fffffffULL) ^ salt;
    return derived == 0 ? 1 : derived;
}

// The child a scan of `first` keeps, drawn with the standard library's own
// canonical real: one draw per node that both parents hold, until `limit`.
NodeSet expected_child(const NodeSet& first, const NodeSet& second, double beta, std::size_t limit,
                       int seed) {
    // The engine takes the crossover's seed itself, not a sub-seed, so the test pins that the
    // inheritance draws come from the seed as given.
    std::mt19937 engine(static_cast<std::uint32_t>(seed));
    NodeSet child;
    for (int node : first) {
        // The limit is checked before the next node, so once the child holds `limit` nodes no
        // further draws are taken.
        if (child.size() >= limit) {
            break;
        }
        // The && short-circuits, so a node missing from `second` takes no draw and only common
        // nodes advance the engine; a common node is kept when its draw falls below beta.
        if (second.contains(node) && beta > std::generate_canonical<double, 53>(engine)) {
            child.insert(node);
        }
    }
    return child;
}

NodeSet united(NodeSet a, const NodeSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(RscCrossover, KeepsCommonNodesWithProbabilityBetaAndCompletesToTheBudget) {
    const NodeSet first = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The parents share eight nodes (0, 2, 4, 6, 8, 10, 12 and 13), so with beta 0.5 the child is
    // some subset of these.
    const NodeSet second = {0, 2, 4, 6, 8, 10, 12, 13, 15, 17, 19, 21, 23, 25};
    SolverConfig config;
    config.resolved_chns.min_batch_size = 7;
    const Deadline deadline = SteadyClock::now() + std::chrono::hours(1);

    for (int seed : {1, 42, 2024, -5}) {
        SCOPED_TRACE(seed);
        RecordingGraph original(40, 14);
        const std::unique_ptr<RecordingGraph> result = rsc_crossover(
            original, ParentSets{first, second}, 0.5, std::nullopt, seed, config, deadline);

        const NodeSet child = expected_child(first, second, 0.5, 14, seed);
        const auto& calls = original.calls();
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].operation, "reduce");
        EXPECT_EQ(calls[0].nodes, child);
        EXPECT_EQ(calls[1].operation, "feasible");
        EXPECT_EQ(calls[1].seed, sub_seed(seed, 0x4c7b26fe));
        // reduce subtracts the child's size from the budget, so the feasible completion draws the
        // rest: a child of 3 nodes leaves 11 to draw.
        EXPECT_EQ(calls[1].count, 14 - static_cast<int>(child.size()));
        EXPECT_EQ(calls[2].operation, "search");
        EXPECT_EQ(calls[2].seed, sub_seed(seed, 0x2a395037));
        EXPECT_EQ(calls[2].batch_size, 7);
        EXPECT_EQ(calls[2].deadline, deadline);
        const NodeSet removed = united(child, calls[2].nodes);
        EXPECT_EQ(calls[3].operation, "update");
        EXPECT_EQ(calls[3].nodes, removed);
        EXPECT_EQ(result->get_removed_nodes(), removed);
        // Child and draw are disjoint, because reduce erased the child from the live nodes the
        // completion draws from, so the union reaches exactly 14.
        EXPECT_EQ(removed.size(), 14u);

        // The original's removed set and budget stay as built, so reduce and update ran on copies
        // only.
        EXPECT_TRUE(original.get_removed_nodes().empty());
        EXPECT_EQ(original.get_budget(), 14);
    }
}

TEST(RscCrossover, TargetLimitsInheritedNodesAndSetsTheCompletion) {
    const NodeSet parent = {3, 5, 7, 9, 11, 13};
    struct Case {
        std::optional<int> target;
        std::size_t kept;        // first nodes of the parent in iteration order
        const char* completion;  // nullptr: the reduced graph is searched as it is
        int drawn;
    };
    // With beta 1.0 every common node is kept, so the target alone sets the split. Target 4 keeps
    // 3 and draws 1. Target 9 keeps all 6 and draws 3. A target of 0 or below keeps none and skips
    // completion.
    const std::vector<Case> cases = {
        {4, 3, "partial", 1},
        {9, 6, "partial", 3},
        {1, 0, "partial", 1},
        {0, 0, nullptr, 0},
        {-3, 0, nullptr, 0},
        {std::nullopt, 6, "feasible", 0},  // equal parents of the budget's size
    };
    const int seed = 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.value_or(-100));
        RecordingGraph original(30, 6);
        const std::unique_ptr<RecordingGraph> result = rsc_crossover(
            original, ParentSets{parent, parent}, 1.0, c.target, seed, SolverConfig{}, no_deadline);

        NodeSet child;
        for (int node : parent) {
            if (child.size() == c.kept) {
                break;
            }
            child.insert(node);
        }
        const auto& calls = original.calls();
        EXPECT_EQ(calls.front().nodes, child);
        // The search is always second to last, followed only by the update, with or without a
        // completion.
        const GraphCall& search = calls[calls.size() - 2];
        EXPECT_EQ(search.operation, "search");
        if (c.completion == nullptr) {
            ASSERT_EQ(calls.size(), 3u);
            // reduce clears the removed set, so without a completion the search starts from
            // nothing.
            EXPECT_TRUE(search.nodes.empty());
        } else {
            ASSERT_EQ(calls.size(), 4u);
            EXPECT_EQ(calls[1].operation, c.completion);
            EXPECT_EQ(calls[1].count, c.drawn);
            // A target gives the partial completion its own salt; without one, the feasible salt
            // of the first test applies.
            EXPECT_EQ(calls[1].seed, sub_seed(seed, c.target ? 0x344c2898 : 0x4c7b26fe));
            EXPECT_EQ(search.nodes.size(), static_cast<std::size_t>(c.drawn));
        }
        EXPECT_EQ(result->get_removed_nodes(), united(child, search.nodes));
    }
}

TEST(RscCrossover, ParentsWithoutCommonNodesGiveAnEmptyChild) {
    RecordingGraph original(20, 3);
    const NodeSet first = {1, 2, 3};
    const NodeSet second = {4, 5, 6};
    rsc_crossover(original, ParentSets{first, second}, 1.0, std::nullopt, 5, SolverConfig{},
                  no_deadline);
    EXPECT_TRUE(original.calls().front().nodes.empty());
    // With no common node the child is empty, and the completion draws the whole budget of 3.
    EXPECT_EQ(original.calls()[1].count, 3);
}

TEST(RscCrossover, RejectsBetaOutsideTheUnitIntervalBeforeAnyWork) {
    const NodeSet parent = {1, 2};
    for (double beta : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN(),
                        -std::numeric_limits<double>::infinity()}) {
        RecordingGraph original(10, 2);
        try {
            rsc_crossover(original, ParentSets{parent, parent}, beta, std::nullopt, 1,
                          SolverConfig{}, no_deadline);
            ADD_FAILURE() << "beta " << beta << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "beta for RSC crossover must be in [0, 1]");
        }
        // The log is empty, so beta (NaN included) is checked before the first reduce.
        EXPECT_TRUE(original.calls().empty());
    }
}

// On the two solution graphs themselves.

ProblemData ring_with_chords(int nodes) {
    // Each node links to its successor around the ring and to (7v + 3) mod n; with 40 nodes, node
    // 5 links to 6 and to 38.
    ProblemData data(nodes);
    for (int v = 0; v < nodes; ++v) {
        data.add_edge(v, (v + 1) % nodes);
        data.add_edge(v, (v * 7 + 3) % nodes);
    }
    return data;
}

// The unused pointer only picks the overload from the typed test's graph type.
std::unique_ptr<CNP_Graph> original_of(const ProblemData& data, int budget, CNP_Graph*) {
    return data.create_original_graph(budget, 4);
}
std::unique_ptr<DCNP_Graph> original_of(const ProblemData& data, int budget, DCNP_Graph*) {
    return data.create_original_dcnp_graph(budget, 2, 4);
}

template <class Graph>
class RscCrossoverOnGraphs : public ::testing::Test {};
using GraphTypes = ::testing::Types<CNP_Graph, DCNP_Graph>;
TYPED_TEST_SUITE(RscCrossoverOnGraphs, GraphTypes);

TYPED_TEST(RscCrossoverOnGraphs, EqualFullParentsAreKeptWhole) {
    const ProblemData data = ring_with_chords(40);
    const auto original = original_of(data, 6, static_cast<TypeParam*>(nullptr));
    const int original_objective = original->get_objective_value();
    const NodeSet parent = {2, 9, 17, 23, 30, 38};
    SolverConfig config;
    config.resolved_chns.random_batch_max = 3;

    const auto child = rsc_crossover(*original, ParentSets{parent, parent}, 1.0, std::nullopt, 11,
                                     config, no_deadline);
    // Equal parents of the budget's size with beta 1.0 leave nothing to draw, so the child's
    // removed set is the parent itself.
    EXPECT_EQ(child->get_removed_nodes(), parent);
    auto check = original->clone();
    check->update_graph_by_removed_nodes(parent);
    EXPECT_EQ(child->get_objective_value(), check->get_objective_value());
    EXPECT_TRUE(original->get_removed_nodes().empty());
    EXPECT_EQ(original->get_objective_value(), original_objective);
}

TYPED_TEST(RscCrossoverOnGraphs, SameInputsGiveTheSameChild) {
    const ProblemData data = ring_with_chords(50);
    const auto original = original_of(data, 8, static_cast<TypeParam*>(nullptr));
    const NodeSet first = {1, 5, 9, 13, 17, 21, 25, 29};
    const NodeSet second = {1, 6, 9, 14, 17, 22, 25, 30};
    SolverConfig config;
    config.resolved_chns.random_batch_max = 3;
    for (std::optional<int> target : {std::optional<int>(), std::optional<int>(5)}) {
        const auto a = rsc_crossover(*original, ParentSets{first, second}, 0.5, target, 3, config,
                                     no_deadline);
        const auto b = rsc_crossover(*original, ParentSets{first, second}, 0.5, target, 3, config,
                                     no_deadline);
        EXPECT_EQ(a->get_removed_nodes(), b->get_removed_nodes());
        EXPECT_EQ(a->get_objective_value(), b->get_objective_value());
        // A DCNP search may pick an id the reduction deleted; the union then
        // holds it once.
        const std::size_t size = static_cast<std::size_t>(target.value_or(8));
        if constexpr (std::is_same_v<TypeParam, CNP_Graph>) {
            EXPECT_EQ(a->get_removed_nodes().size(), size);
        } else {
            EXPECT_LE(a->get_removed_nodes().size(), size);
        }
    }
}

}  // namespace
}  // namespace vizizi
