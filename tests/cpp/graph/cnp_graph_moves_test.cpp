// Moves, replacement of the removed set, reduction, random completions and
// the greedy fill of the CNP solution graph; and long random move sequences
// checked against an independent recount after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"
#include "support/benchmark_files.h"
#include "cnp_graph_test_support.h"

namespace vizizi {
namespace {

using cnp_test::ordered_set;
using cnp_test::random_data;

using Slots = std::vector<std::vector<int>>;


std::vector<int> as_vector(const std::unordered_set<int>& set) {
    return {set.begin(), set.end()};
}

// --- Fixtures of the move orders -------------------------------------------

// Path 0-1-2, the node set iterating 0, 1, 2, the neighbours of 1 iterating
// 0, then 2.
CNP_Graph small_path() {
    // The fourth argument is left at 0 here. Node 1's neighbour set is built with ordered_set so
    // that it iterates 0 then 2; the expected slot and member orders in the tests below depend on
    // that.
    CNP_Graph graph(ordered_set({0, 1, 2}), {{1}, ordered_set({0, 2}), {1}}, 1, 0);
    // After this call the tests expect one slot holding the whole path, with objective 3, the
    // pairs among three connected nodes (3 * 2 / 2).
    graph.initialize_components_and_mapping();
    return graph;
}

TEST(CnpGraphMoves, RemovalSplitsAndReinsertionMergesInFixedOrder) {
    CNP_Graph graph = small_path();
    ASSERT_EQ(graph.get_components(), (Slots{{0, 1, 2}}));
    ASSERT_EQ(graph.get_objective_value(), 3);

    // Node 1's neighbours give two pieces, [0] and [2]. With one node each they hold no pairs, so
    // the objective drops from 3 to 0, and node 1 maps to -1.
    graph.remove_node(1);
    // The first neighbour's piece keeps the slot; the next one is appended.
    EXPECT_EQ(graph.get_components(), (Slots{{0}, {2}}));
    EXPECT_EQ(graph.get_node_to_component(), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(graph.get_objective_value(), 0);

    // Both neighbours are active, in slots 0 and 1. The merged list is node 1, then slot 0, then
    // slot 1. Slot 1 is erased and the list lands in slot 0, restoring the three pairs.
    graph.add_node(1);
    // The node first, then the touched slots in index order.
    EXPECT_EQ(graph.get_components(), (Slots{{1, 0, 2}}));
    EXPECT_EQ(graph.get_node_to_component(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(graph.get_objective_value(), 3);
}

TEST(CnpGraphMoves, NoOpMovesChangeNothing) {
    CNP_Graph graph = small_path();
    graph.remove_node(1);
    // The snapshot is taken after a real removal, so the comparison also covers a non-empty
    // removed set in its iteration order.
    const CNP_Graph before = graph;
    graph.remove_node(1);  // removed already
    graph.add_node(0);     // not removed
    EXPECT_EQ(graph.get_components(), before.get_components());
    EXPECT_EQ(graph.get_objective_value(), before.get_objective_value());
    EXPECT_EQ(as_vector(graph.get_removed_nodes()), as_vector(before.get_removed_nodes()));
}

// Slots [5], [0, 1], [7]: removing 5 moves the last slot into slot 0.
TEST(CnpGraphMoves, ErasingASlotMovesTheLastOneIntoIt) {
    // Only the edge 0-1 exists; nodes 5 and 7 have no neighbours.
    std::vector<std::unordered_set<int>> adj(8);
    adj[0] = {1};
    adj[1] = {0};
    CNP_Graph graph(ordered_set({5, 0, 7, 1, 2, 3, 4, 6}), std::move(adj), 0, 0);
    // The recount scans 5, then 0 (collecting 1), then 7; node 1 is already visited when the scan
    // reaches it, so three slots result.
    graph.update_graph_by_removed_nodes({2, 3, 4, 6});
    ASSERT_EQ(graph.get_components(), (Slots{{5}, {0, 1}, {7}}));

    // Node 5 has no neighbour, so it leaves no piece and its slot is erased. The last slot, [7],
    // fills the gap, and only the pair (0, 1) remains.
    graph.remove_node(5);
    EXPECT_EQ(graph.get_components(), (Slots{{7}, {0, 1}}));
    EXPECT_EQ(graph.get_node_to_component()[7], 0);
    EXPECT_EQ(graph.get_objective_value(), 1);
}

// A node next to slots 4, 1 and 7, met in that order: the merged list is the
// node, then slots 1, 4 and 7; slot 7 is erased, then slot 4 (which takes the
// last slot, 8), and the merged list lands in slot 1.
TEST(CnpGraphMoves, ReinsertionMergesIntoTheSmallestTouchedSlot) {
    // Nodes 0 to 8 are isolated slots 0 to 8 in scan order, 9 joins 4, 1
    // and 7 (in that adjacency order), 10 sits next to slot 7 only.
    std::vector<std::unordered_set<int>> adj(11);
    // The adjacency order 4, 1, 7 fixes the order in which node 9's neighbouring slots are met.
    adj[9] = ordered_set({4, 1, 7});
    for (int v : {4, 1, 7}) {
        adj[v] = {9};
    }
    adj[7].insert(10);
    adj[10] = {7};
    CNP_Graph graph(ordered_set({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), std::move(adj), 0, 0);
    // With 9 and 10 out, nodes 0 to 8 have no active edge between them, so each forms its own
    // slot, numbered by the scan.
    graph.update_graph_by_removed_nodes({9, 10});
    ASSERT_EQ(graph.get_components(), (Slots{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}));
    // Node 10's only active neighbour is 7, in slot 7, so the merged list is 10 followed by slot
    // 7's members.
    graph.add_node(10);  // slot 7 becomes [10, 7]
    ASSERT_EQ(graph.get_components()[7], (std::vector<int>{10, 7}));

    // The touched slots 4, 1, 7 are sorted to 1, 4, 7. Erasing 7 moves [8] into index 7, and
    // erasing 4 then moves [8] into index 4. Slot 1 receives 9, [1], [4] and [10, 7]: five nodes,
    // 5 * 4 / 2 = 10 pairs.
    graph.add_node(9);
    EXPECT_EQ(graph.get_components(),
              (Slots{{0}, {9, 1, 4, 10, 7}, {2}, {3}, {8}, {5}, {6}}));
    const auto& slot_of = graph.get_node_to_component();
    for (int v : {9, 1, 4, 10, 7}) {
        EXPECT_EQ(slot_of[v], 1) << v;
    }
    EXPECT_EQ(slot_of[8], 4);
    EXPECT_EQ(graph.get_objective_value(), 10);
}

TEST(CnpGraphMoves, NodeWithoutActiveNeighboursBecomesTheLastSlot) {
    CNP_Graph graph = small_path();
    // Only node 2 stays active, so a single slot [2] remains.
    graph.update_graph_by_removed_nodes({0, 1});
    graph.add_node(0);  // its only neighbour, 1, is removed
    EXPECT_EQ(graph.get_components(), (Slots{{2}, {0}}));
    EXPECT_EQ(graph.get_objective_value(), 0);
}

// A self-loop makes the node its own neighbour; when it comes back it has no
// slot yet, so the whole graph is recounted (slots renumbered by the scan).
TEST(CnpGraphMoves, SelfLoopReinsertionRecountsEverything) {
    // Node 1 lists itself among its neighbours, in the order 0, 1, 2.
    CNP_Graph graph(ordered_set({0, 1, 2}), {{1}, ordered_set({0, 1, 2}), {1}}, 1, 0);
    graph.initialize_components_and_mapping();
    graph.remove_node(1);
    // Node 0's only neighbour, 1, is removed, so its slot is erased and [2] moves into index 0.
    graph.remove_node(0);
    graph.add_node(0);
    ASSERT_EQ(graph.get_components(), (Slots{{2}, {0}}));
    // Neighbour 0 is met first and touches slot 1. Neighbour 1 is the node itself, now active but
    // with no slot, which forces the recount; the scan from 0 collects 0, 1, 2.
    graph.add_node(1);
    EXPECT_EQ(graph.get_components(), (Slots{{0, 1, 2}}));
    EXPECT_EQ(graph.get_objective_value(), 3);
}

TEST(CnpGraphMoves, RemovingADeletedIdRecountsEverything) {
    CNP_Graph graph = small_path();
    // Node 0 leaves the graph and the budget drops from 1 to 0.
    graph.get_reduced_graph_by_removed_nodes({0});
    // The deleted id has no slot, so the removal goes through a full recount. The remaining path
    // 1-2 forms one slot with one pair.
    graph.remove_node(0);
    EXPECT_TRUE(graph.is_node_removed(0));
    EXPECT_EQ(graph.get_objective_value(), 1);
    EXPECT_EQ(graph.get_components().size(), 1u);
}

TEST(CnpGraphMoves, RemovalDelta) {
    CNP_Graph graph = small_path();
    // Removing 1 leaves two single nodes, 3 - 0 = 3. Removing 0 leaves the pair 1-2, 3 - 1 = 2.
    // Neither query changes the removed set or the objective.
    EXPECT_EQ(graph.removal_delta(1), 3);
    EXPECT_EQ(graph.removal_delta(0), 2);
    EXPECT_TRUE(graph.get_removed_nodes().empty());
    EXPECT_EQ(graph.get_objective_value(), 3);

    // A removed node stays removed and gains nothing.
    graph.remove_node(2);
    EXPECT_EQ(graph.removal_delta(2), 0);
    EXPECT_TRUE(graph.is_node_removed(2));
    // With 2 removed, only the pair 0-1 is left.
    EXPECT_EQ(graph.get_objective_value(), 1);
}

// --- Replacing the removed set and deleting nodes --------------------------

TEST(CnpGraphUpdate, InstallsACopyOfTheSetAndRecounts) {
    CNP_Graph graph = small_path();
    graph.update_graph_by_removed_nodes({1});
    EXPECT_EQ(graph.get_objective_value(), 0);
    EXPECT_TRUE(graph.is_node_removed(1));
    // Passing the graph's own removed set must not lose its contents while it is replaced.
    graph.update_graph_by_removed_nodes(graph.get_removed_nodes());  // itself
    EXPECT_EQ(as_vector(graph.get_removed_nodes()), (std::vector<int>{1}));
    // An empty set puts every node back and the recount restores the three pairs.
    graph.update_graph_by_removed_nodes({});
    EXPECT_FALSE(graph.is_node_removed(1));
    EXPECT_EQ(graph.get_objective_value(), 3);

    // The copy keeps the iteration order of the given set.
    const std::unordered_set<int> wanted = ordered_set({2, 0});
    // The removed set is compared in iteration order, so the installed copy must iterate 2 before
    // 0 as the argument does.
    graph.update_graph_by_removed_nodes(wanted);
    EXPECT_EQ(as_vector(graph.get_removed_nodes()), as_vector(wanted));
}

TEST(CnpGraphReduction, DeletesNodesForGoodAndLowersTheBudget) {
    ProblemData data(5);
    for (int v = 0; v < 5; ++v) {
        data.add_node(v);
    }
    data.add_edge(0, 1);
    data.add_edge(1, 2);
    data.add_edge(2, 3);
    // A self-loop on 3 checks that deleting a node that is its own neighbour works.
    data.add_edge(3, 3);  // its own neighbour
    data.add_edge(3, 4);
    auto graph = data.create_original_graph(4, 0);
    // This removal checks that the reduction clears the removed set rather than keeping it.
    graph->remove_node(0);

    // Two ids lower the budget from 4 to 2. Every edge touches 1 or 3, so 0, 2 and 4 stay isolated
    // and no pairs remain. get_node_count stays at 5 while get_num_nodes counts the three present
    // nodes.
    graph->get_reduced_graph_by_removed_nodes({3, 1});
    EXPECT_EQ(graph->get_budget(), 2);
    EXPECT_TRUE(graph->get_removed_nodes().empty());
    EXPECT_FALSE(graph->is_node_removed(0));
    EXPECT_EQ(graph->get_num_nodes(), 3);
    EXPECT_EQ(graph->get_node_count(), 5);
    EXPECT_EQ(graph->get_objective_value(), 0);
    EXPECT_EQ(graph->get_components().size(), 3u);  // 0, 2 and 4, each alone
    EXPECT_EQ(graph->get_node_to_component()[3], -1);
    EXPECT_EQ(graph->get_component(2), (std::vector<int>{2}));

    // An id that is no longer in the graph still lowers the budget.
    graph->get_reduced_graph_by_removed_nodes({3, 4});
    EXPECT_EQ(graph->get_budget(), 0);
    EXPECT_EQ(graph->get_num_nodes(), 2);

    // Its own removed set deletes nothing.
    graph->remove_node(0);
    // Passing the graph's own removed set {0} only clears that set. The budget and the node count
    // stay as they were.
    graph->get_reduced_graph_by_removed_nodes(graph->get_removed_nodes());
    EXPECT_EQ(graph->get_budget(), 0);
    EXPECT_EQ(graph->get_num_nodes(), 2);
    EXPECT_FALSE(graph->is_node_removed(0));
}

TEST(CnpGraphReduction, RefusesABudgetBelowTheSmallestIntAndChangesNothing) {
    constexpr int smallest = std::numeric_limits<int>::min();
    struct Case {
        int budget;
        std::unordered_set<int> deleted;
    };
    // Lowering by one id from the smallest int, or by two from one above it, would go below the
    // smallest int. Both cases must throw.
    for (const Case& c : {Case{smallest, {0}}, Case{smallest + 1, {0, 2}}}) {
        CNP_Graph graph(ordered_set({0, 1, 2}), {{1}, ordered_set({0, 2}), {1}}, c.budget, 0);
        graph.initialize_components_and_mapping();
        // A removed node gives state that a failed reduction must leave untouched; the objective
        // of 1 is the pair 0-1.
        graph.remove_node(2);
        const CNP_Graph before(graph);
        EXPECT_THROW(graph.get_reduced_graph_by_removed_nodes(c.deleted), std::overflow_error);
        EXPECT_EQ(graph.get_budget(), c.budget);
        EXPECT_EQ(graph.get_num_nodes(), 3);
        EXPECT_EQ(graph.get_removed_nodes(), before.get_removed_nodes());
        EXPECT_EQ(graph.get_components(), before.get_components());
        EXPECT_EQ(graph.get_objective_value(), 1);
    }

    // Down to the smallest int itself is a budget like any other.
    CNP_Graph lowest(ordered_set({0, 1, 2}), {{1}, ordered_set({0, 2}), {1}}, smallest + 1, 0);
    lowest.initialize_components_and_mapping();
    // One id lowers smallest + 1 to exactly the smallest int, which is allowed.
    lowest.get_reduced_graph_by_removed_nodes({0});
    EXPECT_EQ(lowest.get_budget(), smallest);
    EXPECT_EQ(lowest.get_num_nodes(), 2);
    // With a negative budget, a feasible completion removes nothing, as with non-positive sizes in
    // the clamp test.
    EXPECT_TRUE(lowest.get_random_feasible_graph(3)->get_removed_nodes().empty());
}

// --- Random completions ----------------------------------------------------


// The removed set a completion of `size` nodes must install: a partial
// Fisher-Yates shuffle of the node set in its iteration order, one uniform
// index per pick from an engine seeded with the call's seed, inserted in
// pick order.
std::vector<int> expected_completion(const ProblemData& data, int size, int seed) {
    // The ids are taken in the node set's iteration order, which the graph's completion must also
    // use.
    std::vector<int> ids(data.get_nodes_set().begin(), data.get_nodes_set().end());
    const int n = static_cast<int>(ids.size());
    // A negative seed converts modulo 2^32, so -1 seeds the engine with 4294967295.
    std::mt19937 engine(static_cast<std::uint32_t>(seed));
    std::unordered_set<int> picked;
    // min clamps the size to the node count; a size of 0 or below draws nothing.
    for (int l = 0; l < std::min(size, n); ++l) {
        // The index range shrinks with each pick, so l + index stays within [l, n - 1]; with n =
        // 30, the first pick draws from 0 to 29.
        std::uniform_int_distribution<int> index(0, n - l - 1);
        std::swap(ids[l], ids[l + index(engine)]);
        picked.insert(ids[l]);
    }
    // Comparing in iteration order checks that the graph inserts the same picks in the same order.
    return as_vector(picked);
}

TEST(CnpGraphCompletion, DrawsAPartialShuffleOfTheNodeSet) {
    const ProblemData data = random_data(30, 40, 4);
    auto graph = data.create_original_graph(6, 1);
    // These prior removals do not show in the completions: the expected sets are drawn from the
    // whole node set, ignoring the existing removed set.
    graph->remove_node(3);
    graph->remove_node(8);
    const CNP_Graph before = *graph;

    struct Case {
        int partial_budget;
        int seed;
    };
    // The cases cover a negative seed, a seed of 0, and a size of 29, one below the 30 nodes.
    for (const Case& c : {Case{4, 99}, Case{4, -1}, Case{1, 0}, Case{29, 12}}) {
        const auto completed = graph->get_random_partial_graph(c.partial_budget, c.seed);
        EXPECT_EQ(as_vector(completed->get_removed_nodes()),
                  expected_completion(data, c.partial_budget, c.seed))
            << c.partial_budget << " " << c.seed;
        // The completion keeps the source's budget of 6 whatever size it was asked to draw.
        EXPECT_EQ(completed->get_budget(), 6);
        // The result's engine equals the source's untouched engine, so the draws come only from
        // the call's seed.
        EXPECT_EQ(completed->get_engine(), before.get_engine());
    }
    // A feasible completion draws as many nodes as the budget (6) from the given seed.
    const auto feasible = graph->get_random_feasible_graph(5);
    EXPECT_EQ(as_vector(feasible->get_removed_nodes()), expected_completion(data, 6, 5));

    // The source graph is only read.
    EXPECT_EQ(graph->get_components(), before.get_components());
    EXPECT_EQ(graph->get_engine(), before.get_engine());
    EXPECT_EQ(as_vector(graph->get_removed_nodes()), as_vector(before.get_removed_nodes()));
}

TEST(CnpGraphCompletion, SizeIsClampedToTheNodeSet) {
    const ProblemData data = random_data(10, 15, 2);
    const auto graph = data.create_original_graph(0, 1);
    // Fifty exceeds the ten nodes, so all are removed, no slot remains and no pair is counted.
    const auto everything = graph->get_random_partial_graph(50, 3);
    EXPECT_EQ(everything->get_removed_nodes().size(), 10u);
    EXPECT_EQ(everything->get_objective_value(), 0);
    EXPECT_TRUE(everything->get_components().empty());
    // Sizes of 0 and -4 remove nothing and keep the full graph's objective.
    for (int partial_budget : {0, -4}) {
        const auto nothing = graph->get_random_partial_graph(partial_budget, 3);
        EXPECT_TRUE(nothing->get_removed_nodes().empty());
        EXPECT_EQ(nothing->get_objective_value(), graph->get_objective_value());
    }
    // With budget 0, the feasible completion removes nothing.
    EXPECT_TRUE(graph->get_random_feasible_graph(3)->get_removed_nodes().empty());
}

// --- Greedy fill -----------------------------------------------------------

TEST(CnpGraphGreedyFill, AtBudgetOnlyRecounts) {
    CNP_Graph graph = small_path();  // budget 1
    graph.remove_node(1);
    // After the reinsertion the slot is [1, 0, 2]. Removing 2 then collects its neighbour 1's
    // piece as [1, 0].
    graph.add_node(1);
    graph.remove_node(2);
    ASSERT_EQ(graph.get_components(), (Slots{{1, 0}}));
    // One node is removed and the budget is 1, so no candidate is taken. The recount only
    // renumbers the slot in scan order, giving [0, 1].
    graph.remove_best_nodes_from_set({0});
    EXPECT_EQ(graph.get_components(), (Slots{{0, 1}}));
    EXPECT_EQ(as_vector(graph.get_removed_nodes()), (std::vector<int>{2}));
}

TEST(CnpGraphGreedyFill, Errors) {
    struct Case {
        std::unordered_set<int> removed;
        std::unordered_set<int> candidates;
        const char* message;
    };
    // Path 1-2-3-4 after node 0 was deleted; budget 2 after the deletion.
    const std::vector<Case> cases = {
        {{}, {0, 1, 2, 3}, "candidate node is not present in the graph"},
        {{}, {}, "candidate node set does not contain enough available nodes to reach budget"},
        {{}, {3}, "candidate node set does not contain enough available nodes to reach budget"},
        {{3}, {3}, "candidate node set does not contain enough available nodes to reach budget"},
    };
    // Each case builds the path 0-1-2-3-4 with budget 3. Deleting 0 lowers the budget to 2, and
    // the given removed set is then installed.
    for (const Case& c : cases) {
        ProblemData data(5);
        for (int v = 0; v + 1 < 5; ++v) {
            data.add_edge(v, v + 1);
        }
        auto graph = data.create_original_graph(3, 0);
        graph->get_reduced_graph_by_removed_nodes({0});
        graph->update_graph_by_removed_nodes(c.removed);
        try {
            // The first case fails on the deleted candidate 0 even though 1, 2 and 3 would be
            // enough. The last case needs one more node, but its only candidate is already
            // removed.
            graph->remove_best_nodes_from_set(c.candidates);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // After the throw, the removed set has the same size as before.
        EXPECT_EQ(graph->get_removed_nodes().size(), c.removed.size());
    }
}

TEST(CnpGraphGreedyFill, RemovesTheBestCandidateEachPass) {
    // A star centred on 0 with leaves 1, 2, 3, and the path 3-4-5-6-7.
    ProblemData data(8);
    for (int leaf : {1, 2, 3}) {
        data.add_edge(0, leaf);
    }
    for (int v = 3; v < 7; ++v) {
        data.add_edge(v, v + 1);
    }
    auto graph = data.create_original_graph(2, 0);
    // Removing 1 or 7 would leave 7 connected nodes, 21 pairs. In the second pass only 3-4-5-6-7
    // stays connected: removing 5 gives 1 + 1 = 2, removing 7 gives 6, and removing 1 gives 10.
    graph->remove_best_nodes_from_set({1, 0, 5, 7});
    // First 3 is not a candidate: 0 leaves {1}, {2}, 3-...-7 (10 pairs), 5
    // leaves 0..4 (10) and 6-7 (1); 0 wins. Then 5 splits 3-4 from 6-7.
    EXPECT_EQ(graph->get_removed_nodes(), (std::unordered_set<int>{0, 5}));
    EXPECT_EQ(graph->get_objective_value(), 2);
}

TEST(CnpGraphGreedyFill, TieGoesToTheCandidateMetFirst) {
    // On the path 0-1-2-3-4 with budget 1, removing 0 or 4 leaves a four-node path of 6 pairs
    // each. The tie must go to whichever candidate the set iterates first.
    for (const auto& candidates : {ordered_set({4, 0}), ordered_set({0, 4})}) {
        ProblemData data(5);
        for (int v = 0; v + 1 < 5; ++v) {
            data.add_edge(v, v + 1);
        }
        auto graph = data.create_original_graph(1, 0);
        graph->remove_best_nodes_from_set(candidates);
        EXPECT_EQ(as_vector(graph->get_removed_nodes()),
                  (std::vector<int>{*candidates.begin()}));
    }
}

TEST(CnpGraphGreedyFill, ExactlyEnoughCandidatesAreAllRemoved) {
    ProblemData data = random_data(20, 30, 8);
    auto graph = data.create_original_graph(4, 0);
    graph->remove_node(11);
    // 11 is already removed and counts toward the budget of 4. That leaves three slots for exactly
    // three other candidates, so there is no choice to make.
    graph->remove_best_nodes_from_set({11, 2, 5, 17});
    EXPECT_EQ(graph->get_removed_nodes(), (std::unordered_set<int>{11, 2, 5, 17}));
}

// --- Long random move sequences --------------------------------------------

// The documented slot bookkeeping written the plain way (fresh visited
// arrays, copies instead of swaps, no reused storage), and a union-find
// recount of the objective from the input graph. The graph under test must
// agree with both after every step.
class ReferenceGraph {
public:
    // It starts with every id present and none removed. Neighbour lists follow the adjacency sets'
    // iteration order and the scan follows the node set's order, both of which fix the slot orders
    // the graph must reproduce.
    explicit ReferenceGraph(const ProblemData& data)
        : n(data.num_nodes()),
          scan(data.get_nodes_set().begin(), data.get_nodes_set().end()),
          present(static_cast<std::size_t>(n), 1),
          removed(static_cast<std::size_t>(n), 0),
          slot_of(static_cast<std::size_t>(n), -1) {
        for (int v = 0; v < n; ++v) {
            const auto& set = data.get_adj_list()[v];
            neighbors.emplace_back(set.begin(), set.end());
        }
        recompute();
    }

    // This is consulted by the random sequence to decide between adding and removing.
    bool is_removed(int v) const { return removed[v] != 0; }

    // Slots are renumbered in scan order. Each slot holds its component in the depth-first order
    // of collect, starting from the first scanned member.
    void recompute() {
        slots.clear();
        std::fill(slot_of.begin(), slot_of.end(), -1);
        std::vector<char> visited(static_cast<std::size_t>(n), 0);
        for (int v : scan) {
            if (!visited[v] && !removed[v]) {
                append_slot(collect(v, visited));
            }
        }
    }

    // The flag is set before anything else, so neither the recount nor collect passes through v. A
    // node with no slot, such as a deleted id, falls back to a full recount.
    void remove(int v) {
        if (removed[v]) {
            return;
        }
        const int slot = slot_of[v];
        removed[v] = 1;
        if (slot < 0) {
            recompute();
            return;
        }
        slot_of[v] = -1;
        // One visited array is shared across all neighbours, so two neighbours in the same piece
        // yield that piece once.
        std::vector<char> visited(static_cast<std::size_t>(n), 0);
        bool first = true;
        for (int u : neighbors[v]) {
            if (removed[u] || visited[u]) {
                continue;
            }
            std::vector<int> piece = collect(u, visited);
            if (first) {
                slots[slot] = piece;
                for (int m : piece) {
                    slot_of[m] = slot;
                }
                first = false;
            } else {
                append_slot(piece);
            }
        }
        // No active neighbour means no piece, so v's slot disappears.
        if (first) {
            erase_slot(slot);
        }
    }

    // The flag is cleared first, so a self-loop shows v as an active neighbour without a slot,
    // which triggers the recount.
    void add(int v) {
        if (!removed[v]) {
            return;
        }
        removed[v] = 0;
        std::vector<int> touched;
        for (int u : neighbors[v]) {
            if (removed[u]) {
                continue;
            }
            // An active neighbour with no slot cannot be placed in the existing slots, so
            // everything is recounted.
            if (slot_of[u] < 0) {
                recompute();
                return;
            }
            // A slot index is recorded once per slot, in the order the neighbours meet it.
            if (std::find(touched.begin(), touched.end(), slot_of[u]) == touched.end()) {
                touched.push_back(slot_of[u]);
            }
        }
        if (touched.empty()) {
            append_slot({v});
            return;
        }
        std::sort(touched.begin(), touched.end());
        std::vector<int> merged{v};
        for (int k : touched) {
            merged.insert(merged.end(), slots[k].begin(), slots[k].end());
        }
        // Slots are erased from the highest index down. Each erase moves the current last slot
        // into the gap, and since that slot's index is at least as high as the one erased, the
        // smaller touched indices still point at their slots; touched[0] is never erased.
        for (std::size_t i = touched.size() - 1; i > 0; --i) {
            erase_slot(touched[i]);
        }
        slots[touched[0]] = merged;
        for (int m : merged) {
            slot_of[m] = touched[0];
        }
    }

    // All flags are reset and then set from the given set, followed by a full recount, the same
    // path the graph's replacement is expected to take.
    void replace_removed(const std::unordered_set<int>& nodes) {
        std::fill(removed.begin(), removed.end(), 0);
        for (int v : nodes) {
            removed[v] = 1;
        }
        recompute();
    }

    // Every removed flag is cleared. Each present id is dropped from the scan and unlinked from
    // its neighbours, and ids already gone are skipped. Recounting at the end drops deleted ids
    // from all slots.
    void delete_nodes(const std::unordered_set<int>& nodes) {
        std::fill(removed.begin(), removed.end(), 0);
        for (int x : nodes) {
            if (!present[x]) {
                continue;
            }
            present[x] = 0;
            scan.erase(std::find(scan.begin(), scan.end(), x));
            for (int y : neighbors[x]) {
                // A self-loop is skipped, because erasing x from the list being iterated would
                // break the loop; that list is cleared just after.
                if (y != x) {
                    auto& list = neighbors[y];
                    list.erase(std::find(list.begin(), list.end(), x));
                }
            }
            neighbors[x].clear();
        }
        recompute();
    }

    ::testing::AssertionResult matches(const CNP_Graph& graph) const {
        // Union-find over the present, non-removed nodes.
        std::vector<int> parent(static_cast<std::size_t>(n));
        // Each id starts as its own class.
        std::iota(parent.begin(), parent.end(), 0);
        // Path halving points each visited node at its grandparent, shortening later finds.
        auto find = [&parent](int x) {
            while (parent[x] != x) {
                parent[x] = parent[parent[x]];
                x = parent[x];
            }
            return x;
        };
        // A deleted id has no edges; put back after its deletion it is a slot
        // of its own until the next recount, like any isolated node.
        auto active = [this](int v) { return !removed[v] && (present[v] || slot_of[v] >= 0); };
        // Only edges with both ends active are joined, so removed and deleted ids stay in
        // singleton classes that active() keeps out of the counts.
        for (int v = 0; v < n; ++v) {
            for (int u : neighbors[v]) {
                if (active(v) && active(u)) {
                    parent[find(u)] = find(v);
                }
            }
        }
        std::vector<std::int64_t> class_size(static_cast<std::size_t>(n), 0);
        int active_count = 0;
        for (int v = 0; v < n; ++v) {
            if (active(v)) {
                ++class_size[find(v)];
                ++active_count;
            }
        }
        std::int64_t pairs = 0;
        for (std::int64_t s : class_size) {
            // A class of s nodes holds s(s-1)/2 pairs, e.g. 5 nodes give 10; the 64-bit sizes keep
            // this from overflowing on large classes.
            pairs += s * (s - 1) / 2;
        }
        if (graph.get_objective_value() != pairs) {
            return ::testing::AssertionFailure()
                   << "objective " << graph.get_objective_value() << ", recount " << pairs;
        }

        // Every slot is one whole class and every active node is in one slot.
        const auto& graph_slots = graph.get_components();
        const auto& graph_slot_of = graph.get_node_to_component();
        std::vector<int> seen(static_cast<std::size_t>(n), 0);
        int covered = 0;
        // Each slot must be non-empty and the size of its class, with every member active, in that
        // class, seen once and mapped back to the slot. Together with the coverage count, this
        // makes the slots a partition of the active nodes into whole components.
        for (std::size_t s = 0; s < graph_slots.size(); ++s) {
            const auto& members = graph_slots[s];
            if (members.empty()) {
                return ::testing::AssertionFailure() << "slot " << s << " is empty";
            }
            const int root = find(members[0]);
            if (class_size[root] != static_cast<std::int64_t>(members.size())) {
                return ::testing::AssertionFailure() << "slot " << s << " is not a whole component";
            }
            for (int m : members) {
                if (!active(m) || find(m) != root || seen[m]++ != 0 ||
                    graph_slot_of[m] != static_cast<int>(s)) {
                    return ::testing::AssertionFailure() << "member " << m << " of slot " << s;
                }
                ++covered;
            }
        }
        if (covered != active_count) {
            return ::testing::AssertionFailure() << covered << " of " << active_count << " covered";
        }
        int removed_count = 0;
        // Per id, the flag, the removed-set membership and the mapping must agree with the
        // reference; inactive ids must map to -1.
        for (int v = 0; v < n; ++v) {
            removed_count += removed[v];
            if (graph.is_node_removed(v) != (removed[v] != 0) ||
                graph.get_removed_nodes().count(v) != static_cast<std::size_t>(removed[v]) ||
                (!active(v) && graph_slot_of[v] != -1)) {
                return ::testing::AssertionFailure() << "node " << v << " flags or mapping";
            }
        }
        if (graph.get_removed_nodes().size() != static_cast<std::size_t>(removed_count) ||
            graph.get_num_nodes() != static_cast<int>(scan.size())) {
            return ::testing::AssertionFailure() << "removed set or node count";
        }

        // The exact slot and member orders.
        if (graph_slots != slots || graph_slot_of != slot_of) {
            return ::testing::AssertionFailure() << "slot or member order differs";
        }
        return ::testing::AssertionSuccess();
    }

private:
    // This is an iterative depth-first walk. A node may be pushed more than once, so the visited
    // check happens at pop time. The last-listed neighbour is popped first, which is why removing
    // 2 from [1, 0, 2] collects [1, 0].
    std::vector<int> collect(int start, std::vector<char>& visited) const {
        std::vector<int> out;
        std::vector<int> stack{start};
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            if (visited[v] || removed[v]) {
                continue;
            }
            visited[v] = 1;
            out.push_back(v);
            for (int u : neighbors[v]) {
                if (!visited[u] && !removed[u]) {
                    stack.push_back(u);
                }
            }
        }
        return out;
    }

    // The members get the index the slot will have once it is pushed.
    void append_slot(const std::vector<int>& members) {
        for (int m : members) {
            slot_of[m] = static_cast<int>(slots.size());
        }
        slots.push_back(members);
    }

    // Erasing a slot other than the last moves the last slot into the gap and remaps its members;
    // erasing the last slot only pops it. All other slots keep their index.
    void erase_slot(int slot) {
        if (slot != static_cast<int>(slots.size()) - 1) {
            slots[slot] = slots.back();
            for (int m : slots[slot]) {
                slot_of[m] = slot;
            }
        }
        slots.pop_back();
    }

    // This is the size of the id range, which deletions do not change.
    int n;
    // These are the present ids in the node set's order; deleted ids are erased from it.
    std::vector<int> scan;
    std::vector<std::vector<int>> neighbors;
    // This is 1 until the id is deleted.
    std::vector<char> present;
    std::vector<char> removed;
    Slots slots;
    // This is -1 for an id with no slot.
    std::vector<int> slot_of;
};

// Random moves that keep about a fifth of the nodes removed, mixed with the
// other operations that change the removed set or the graph, each followed
// by a full comparison.
void run_random_sequence(const ProblemData& data, int steps, std::uint32_t seed) {
    const int n = data.num_nodes();
    // The budget is a fifth of the nodes, and at least 1.
    const int target = std::max(1, n / 5);
    auto graph = data.create_original_graph(target, static_cast<int>(seed));
    ReferenceGraph reference(data);
    ASSERT_TRUE(reference.matches(*graph));

    std::mt19937 dice(seed);
    // Ids are drawn as the engine's output modulo n.
    auto any_id = [&dice, n] { return static_cast<int>(dice() % static_cast<unsigned>(n)); };
    int deletions = 0;
    for (int step = 0; step < steps; ++step) {
        const unsigned roll = dice() % 100;
        if (roll < 90) {
            // The loop draws until it adds a removed id, or removes an active one with chance 1/4.
            // With a fraction r removed, additions balance removals when r = (1 - r) / 4, that is
            // r = 1/5. A deleted id may be drawn and removed here as well.
            for (;;) {
                const int v = any_id();
                if (reference.is_removed(v)) {
                    graph->add_node(v);
                    reference.add(v);
                    break;
                }
                if (dice() % 4 == 0) {
                    graph->remove_node(v);
                    reference.remove(v);
                    break;
                }
            }
        } else if (roll < 94) {
            const int v = any_id();
            const bool was_removed = reference.is_removed(v);
            // The delta is checked against an actual removal on a clone; an already removed node
            // must report 0.
            auto trial = graph->clone();
            trial->remove_node(v);
            const int expected = graph->get_objective_value() - trial->get_objective_value();
            ASSERT_EQ(graph->removal_delta(v), was_removed ? 0 : expected) << "step " << step;
            // Removing and re-adding in the reference models the slot layout expected of the graph
            // after removal_delta on an active node, which the comparison at the end of the step
            // checks in exact order.
            if (!was_removed) {
                reference.remove(v);
                reference.add(v);
            }
        } else if (roll < 96) {
            std::unordered_set<int> removed;
            // Duplicate draws collapse, so the set may hold fewer than target ids.
            for (int i = 0; i < target; ++i) {
                removed.insert(any_id());
            }
            graph->update_graph_by_removed_nodes(removed);
            reference.replace_removed(removed);
        } else if (roll < 97 && deletions < 3) {
            ++deletions;
            const std::unordered_set<int> nodes{any_id(), any_id()};
            graph->get_reduced_graph_by_removed_nodes(nodes);
            reference.delete_nodes(nodes);
        } else if (roll < 98) {
            // The completion replaces the graph. The reference installs its removed set with a
            // recount, which must give the same slots as the completion.
            graph = graph->get_random_partial_graph(target, static_cast<int>(dice()));
            reference.replace_removed(graph->get_removed_nodes());
        } else {
            // A clone must carry the exact slots, mapping and removed set.
            graph = graph->clone();
        }
        // Every step is followed by the full comparison, so the first divergence is reported at
        // its step and roll.
        ASSERT_TRUE(reference.matches(*graph)) << "step " << step << " roll " << roll;
    }
}

// Runs of moves of every kind after an undo point, undone: the slots in
// their order, the mapping, the objective, the removed set in its own
// order, the node ages and the engine are as they were, so that the graph
// then chooses exactly as its twin does. Without a mark undoing does
// nothing, a copy carries no mark, and after an undo the mark is gone.
TEST(CnpGraphUndo, UndoToTheMarkPutsBackSlotsMappingAgesAndEngine) {
    struct Case {
        int nodes;
        int edges;
    };
    std::uint32_t seed = 3;
    for (const Case c : {Case{30, 28}, Case{120, 130}, Case{200, 600}}) {
        SCOPED_TRACE(c.nodes);
        const ProblemData data = random_data(c.nodes, c.edges, seed++);
        // The graph is built with budget 8 and completed from seed 2, so every round starts from a
        // full removed set.
        auto graph = data.create_original_graph(8, 1)->get_random_feasible_graph(2);
        std::mt19937 dice(seed);
        for (int round = 0; round < 20; ++round) {
            // Every seventh node gets the round as its age, so the oldest-node choice changes from
            // round to round.
            for (int v = 0; v < c.nodes; v += 7) {
                graph->set_node_age(v, round);
            }
            // The twin is cloned before the mark and is the state an undo must return to.
            auto twin = graph->clone();
            graph->undo_to_mark();  // no mark: nothing happens
            graph->mark_undo_point();
            const int steps = 1 + static_cast<int>(dice() % 12);
            for (int step = 0; step < steps; ++step) {
                // Each step removes either the best node of a selected component or its oldest
                // node, then gives the removed node a new age.
                const int component = graph->select_component();
                const int node = dice() % 2 == 0
                                     ? graph->find_best_node_in_component(component)
                                     : graph->select_oldest_node_in_component(component);
                graph->remove_node(node);
                graph->set_node_age(node, 1000 + step);
            }
            // The same number of additions follows, so the removed count returns to where it
            // started, while slots, ages and order differ.
            for (int step = 0; step < steps; ++step) {
                const int node = graph->find_best_node_to_add();
                graph->add_node(node);
                graph->set_node_age(node, 2000 + step);
            }
            {
                auto copy = graph->clone();  // a copy carries no mark
                const auto moved = copy->get_components();
                copy->undo_to_mark();
                ASSERT_EQ(copy->get_components(), moved);
            }
            // Even rounds undo. Odd rounds only drop the mark, so the next round starts from the
            // moved state.
            if (round % 2 == 0) {
                graph->undo_to_mark();
                ASSERT_EQ(graph->get_components(), twin->get_components());
                ASSERT_EQ(graph->get_node_to_component(), twin->get_node_to_component());
                ASSERT_EQ(graph->get_objective_value(), twin->get_objective_value());
                ASSERT_EQ(as_vector(graph->get_removed_nodes()),
                          as_vector(twin->get_removed_nodes()));
                ASSERT_EQ(graph->get_engine(), twin->get_engine());
                // The ages show in the oldest-node choice of every slot.
                for (int slot = 0; slot < static_cast<int>(graph->get_components().size());
                     ++slot) {
                    ASSERT_EQ(graph->select_oldest_node_in_component(slot),
                              twin->select_oldest_node_in_component(slot));
                }
                // The engine is compared again after these choices, which checks that both graphs
                // still agree after making them.
                ASSERT_EQ(graph->find_best_node_to_add(), twin->find_best_node_to_add());
                ASSERT_EQ(graph->get_engine(), twin->get_engine());
                const auto components = graph->get_components();
                graph->undo_to_mark();  // the mark is gone
                ASSERT_EQ(graph->get_components(), components);
            } else {
                graph->clear_undo_mark();
            }
        }
    }
}

TEST(CnpGraphRandomSequences, RandomGraphsOfSeveralSizes) {
    struct Case {
        int nodes;
        int edges;
        int steps;
    };
    // Dense with self-loops, then sparse graphs near the point where they
    // fall apart, so that removals split and re-insertions merge often.
    const Case cases[] = {{12, 20, 3000}, {80, 90, 3000}, {400, 480, 3000}, {1500, 1300, 2000}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        run_random_sequence(random_data(c.nodes, c.edges, seed), c.steps, seed);
        ++seed;
    }
}

TEST(CnpGraphRandomSequences, BenchmarkGraphs) {
    const std::filesystem::path dir = test_support::benchmarks_dir() / "cnp";
    // Without the benchmark directory, the test is skipped rather than failed.
    if (!std::filesystem::exists(dir)) {
        GTEST_SKIP() << test_support::missing_benchmarks(dir);
    }
    struct Case {
        const char* file;
        int steps;
    };
    // Larger files get fewer steps, since each step ends with a full union-find recount.
    const Case cases[] = {{"realworld/powergrid.txt", 300},
                          {"realworld/facebook.txt", 150},
                          {"synthetic/ErdosRenyi_n2500.txt", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        run_random_sequence(ProblemData::read_from_adjacency_list_file((dir / c.file).string()),
                            c.steps, 7);
    }
}

}  // namespace
}  // namespace vizizi
