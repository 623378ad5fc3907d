// Construction, the factory and its refusals, copies, small fixtures with
// known reach, and the wrap of the visit stamps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dcnp_graph_test_support.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"

namespace vizizi {

namespace {

using testing::make_problem;
using testing::path_problem;
using testing::Reference;

// Returns a copy of the reach list in ascending order, so that the cases below can be written as
// sorted lists whatever order the graph's search visits the nodes in.
std::vector<int> sorted_reach(DCNP_Graph& graph, int v) {
    std::vector<int> reach = graph.reach_list(v);
    std::sort(reach.begin(), reach.end());
    return reach;
}

// objective is the count of unordered pairs within distance, and reach holds the sorted list for
// each node id from 0 on; the test also expects the k-hop total to be twice the objective, since
// each pair appears in both of its nodes' lists.
struct ReachCase {
    const char* name;
    ProblemData problem;
    int distance;
    std::vector<std::vector<int>> reach;  // sorted, per node
    int objective;
};

// For the path of 4 within two hops the list sizes are 2, 3, 3, 2, so the total is 10 and the
// objective 5; the far limit of 50 joins all 6 pairs.
TEST(DcnpGraphState, SmallGraphsReachWhatTheyShould) {
    const std::vector<ReachCase> cases = {
        {"path of 3, one hop", path_problem(3), 1, {{1}, {0, 2}, {1}}, 2},
        {"path of 3, two hops", path_problem(3), 2, {{1, 2}, {0, 2}, {0, 1}}, 3},
        {"path of 4, two hops", path_problem(4), 2, {{1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2}}, 5},
        {"path of 4, far limit", path_problem(4), 50, {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}},
         6},
        // Self-loops and repeated edges add nothing; a node never lists
        // itself.
        {"loops and repeats",
         make_problem(3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}}),
         1,
         {{1}, {0, 2}, {1}},
         2},
        {"isolated nodes", make_problem(3, {{0, 1}}), 3, {{1}, {0}, {}}, 1},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Budget 1 and seed 7 are arbitrary here: only the distance shapes the reach lists.
        const auto graph = c.problem.create_original_dcnp_graph(1, c.distance, 7);
        ASSERT_EQ(graph->get_num_nodes(), static_cast<int>(c.reach.size()));
        for (int v = 0; v < graph->get_num_nodes(); ++v) {
            EXPECT_EQ(sorted_reach(*graph, v), c.reach[v]) << "node " << v;
        }
        EXPECT_EQ(graph->get_objective_value(), c.objective);
        EXPECT_EQ(graph->get_khop_total(), 2LL * c.objective);
        EXPECT_TRUE(graph->get_removed_nodes().empty());
        // Rechecks every list, count and depth count against the breadth-first reference with
        // nothing removed.
        testing::expect_matches(*graph, Reference(c.problem, c.distance));
    }
}

// On the path 0-1-2-3 within two hops, removing 1 cuts 0 off entirely and leaves only the pair {2,
// 3}, so the objective drops from 5 to 1 and is restored in full by add_node.
TEST(DcnpGraphState, RemovedNodeBlocksPathsAndComesBack) {
    const ProblemData problem = path_problem(4);
    auto graph = problem.create_original_dcnp_graph(1, 2, 3);
    graph->remove_node(1);
    EXPECT_TRUE(graph->is_node_removed(1));
    EXPECT_EQ(sorted_reach(*graph, 0), std::vector<int>{});
    EXPECT_EQ(sorted_reach(*graph, 1), std::vector<int>{});
    EXPECT_EQ(sorted_reach(*graph, 2), std::vector<int>{3});
    EXPECT_EQ(sorted_reach(*graph, 3), std::vector<int>{2});
    EXPECT_EQ(graph->get_objective_value(), 1);
    graph->add_node(1);
    EXPECT_FALSE(graph->is_node_removed(1));
    EXPECT_EQ(graph->get_objective_value(), 5);
}

TEST(DcnpGraphState, FactoryCopiesTheInputAndSetsTheFields) {
    const ProblemData problem = path_problem(5);
    // The path of 5 within three hops joins every pair but {0, 4}, giving 9; within one hop only
    // its 4 edges count.
    auto first = problem.create_original_dcnp_graph(2, 3, 11);
    auto second = problem.create_original_dcnp_graph(4, 1, 11);
    EXPECT_EQ(first->get_budget(), 2);
    EXPECT_EQ(first->get_distance(), 3);
    EXPECT_EQ(second->get_budget(), 4);

    // The engine starts exactly as a std::mt19937 seeded with the factory's seed argument.
    std::mt19937 expected_engine(11);
    EXPECT_EQ(first->get_engine(), expected_engine);

    // Graphs made from one input graph share nothing.
    first->remove_node(2);
    EXPECT_FALSE(second->is_node_removed(2));
    EXPECT_EQ(second->get_objective_value(), 4);
    // The input's adjacency still gives node 2 both neighbours, and a fresh graph from it still
    // scores 9, so the removal touched only first.
    EXPECT_EQ(problem.get_adj_list()[2].size(), 2u);
    EXPECT_EQ(problem.create_original_dcnp_graph(2, 3, 11)->get_objective_value(), 9);
}

TEST(DcnpGraphState, FactoryRefusesANonPositiveDistance) {
    const ProblemData problem = path_problem(3);
    for (int distance : {0, -3}) {
        try {
            problem.create_original_dcnp_graph(1, distance, 0);
            ADD_FAILURE() << "distance " << distance << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "DCNP distance must be positive");
        }
    }
    // The distance is checked first, before the ids.
    ProblemData gaps(3);
    gaps.add_node(2);
    EXPECT_THROW(
        {
            try {
                gaps.create_original_dcnp_graph(1, 0, 0);
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "DCNP distance must be positive");
                // Rethrows so that EXPECT_THROW sees the exception type after the message has been
                // checked.
                throw;
            }
        },
        std::invalid_argument);
}

TEST(DcnpGraphState, FactoryRefusesIdsThatAreNotZeroToNMinusOne) {
    // from_one holds ids 1 to 3 and with_gap holds ids 0 and 2; both miss id 0 or leave a gap, so
    // each is refused with the same message.
    ProblemData from_one(0);  // as an adjacency-list file numbered from 1
    from_one.add_edge(1, 2);
    from_one.add_edge(2, 3);
    ProblemData with_gap(0);
    with_gap.add_edge(0, 2);
    for (const ProblemData* problem : {&from_one, &with_gap}) {
        try {
            problem->create_original_dcnp_graph(1, 2, 0);
            ADD_FAILURE() << "ids accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "solution graphs need node ids 0 to num_nodes() - 1");
        }
    }
    // A longer adjacency than the node set is fine while the ids are 0 to
    // N - 1.
    ProblemData longer(10);
    longer.add_edge(0, 1);
    longer.add_node(2);
    // The adjacency is sized for 10, but the node set is {0, 1, 2}, so the graph has 3 nodes and
    // the single edge gives objective 1.
    const auto graph = longer.create_original_dcnp_graph(1, 2, 0);
    EXPECT_EQ(graph->get_num_nodes(), 3);
    EXPECT_EQ(graph->get_objective_value(), 1);
}

TEST(DcnpGraphState, FactoryRefusesMorePairsThanTheObjectiveHolds) {
    // A star with 65536 leaves: within two hops every pair of its 65537
    // nodes is joined, 2147516416 pairs, which an int cannot hold. Within
    // one hop only its 65536 edges count.
    std::vector<std::pair<int, int>> edges;
    for (int leaf = 1; leaf <= 65536; ++leaf) {
        edges.emplace_back(0, leaf);
    }
    const ProblemData star = make_problem(65537, edges);
    try {
        // The factory throws overflow_error instead of returning a graph; the budget of 5 plays no
        // part.
        star.create_original_dcnp_graph(5, 2, 0);
        ADD_FAILURE() << "overflowing pair count accepted";
    } catch (const std::overflow_error& error) {
        EXPECT_STREQ(error.what(), "node pairs within distance exceed 2147483647");
    }
    EXPECT_EQ(star.create_original_dcnp_graph(5, 1, 0)->get_objective_value(), 65536);
}

TEST(DcnpGraphState, EmptyAndDefaultGraphs) {
    const DCNP_Graph empty;
    EXPECT_EQ(empty.get_num_nodes(), 0);
    EXPECT_EQ(empty.get_objective_value(), 0);
    // A default graph holds the default-seeded std::mt19937, whose seed is 5489.
    EXPECT_EQ(empty.get_engine(), std::mt19937(5489u));
    // A copy of the empty graph can still build its tree and sums to 0.
    DCNP_Graph rebuilt = empty;
    rebuilt.build_tree();
    EXPECT_EQ(rebuilt.get_khop_total(), 0);

    const ProblemData no_nodes(0);
    auto graph = no_nodes.create_original_dcnp_graph(3, 2, 1);
    EXPECT_EQ(graph->get_num_nodes(), 0);
    EXPECT_EQ(graph->get_objective_value(), 0);
    graph->build_tree();
    // A random feasible graph with budget 4 on zero nodes still scores 0.
    EXPECT_EQ(graph->get_random_feasible_graph(4)->get_objective_value(), 0);
}

TEST(DcnpGraphState, CopiesAreDeepAndContinueTheEngine) {
    const ProblemData problem = testing::random_problem(40, 80, 5);
    auto graph = problem.create_original_dcnp_graph(3, 2, 21);
    graph->remove_node(4);
    // The clone carries over the removed node 4 and the engine's position, so the next 20 random
    // draws agree in lockstep.
    auto copy = graph->clone();
    EXPECT_EQ(copy->get_engine(), graph->get_engine());
    EXPECT_TRUE(testing::Snapshot(*copy) == testing::Snapshot(*graph));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(copy->random_select_node_to_remove(), graph->random_select_node_to_remove());
    }
    copy->add_node(4);
    copy->remove_node(7);
    // Changes made on the copy leave the original's removed set at {4}, as the reference then
    // checks in full.
    EXPECT_TRUE(graph->is_node_removed(4));
    EXPECT_FALSE(graph->is_node_removed(7));
    Reference ref(problem, 2);
    ref.removed = {4};
    testing::expect_matches(*graph, ref);
}

TEST(DcnpGraphState, VisitStampsWrapWithoutFalseMarks) {
    // Sparse and over 64 nodes, so that the searches go by the marks.
    const ProblemData problem = testing::random_problem(100, 200, 9);
    auto graph = problem.create_original_dcnp_graph(3, 3, 2);
    // Every mark holds a stamp that the counter meets again right after its
    // wrap; stale marks would then hide nodes from the searches.
    for (std::uint32_t mark : {1u, 2u, 0u}) {
        // The stamp sits one below its maximum, and every present node's mark holds a value the
        // counter reaches within the first steps after wrapping.
        testing::DCNP_GraphTestPeer::set_stamps(*graph, std::numeric_limits<std::uint32_t>::max() - 1,
                                       mark);
        graph->build_tree();
        // The lists are searched again, one search per node since the wrap.
        testing::expect_matches(*graph, Reference(problem, 3));
        // With 100 nodes, a stamp at or below 100 means the counter wrapped and the rebuild used
        // at most one stamp per node.
        EXPECT_LE(testing::DCNP_GraphTestPeer::stamp(*graph), 100u);
    }
    // At the maximum stamp, the removal and the best choice that follow make their searches across
    // the wrap itself.
    testing::DCNP_GraphTestPeer::set_stamps(*graph, std::numeric_limits<std::uint32_t>::max(), 1u);
    graph->remove_node(0);
    graph->find_best_node_to_remove();
    Reference ref(problem, 3);
    ref.removed = {0};
    testing::expect_matches(*graph, ref);
    // A removed node stays closed to the searches across the wrap.
    testing::DCNP_GraphTestPeer::set_stamps(*graph, std::numeric_limits<std::uint32_t>::max() - 1,
                                            1u);
    graph->build_tree();
    testing::expect_matches(*graph, ref);
}

}  // namespace
}  // namespace vizizi
