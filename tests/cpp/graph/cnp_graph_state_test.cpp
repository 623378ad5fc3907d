// Construction, the factory, components and objective of the CNP solution
// graph.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"
#include "cnp_graph_test_support.h"

namespace vizizi {
namespace {

using cnp_test::ordered_set;

using Slots = std::vector<std::vector<int>>;


// Checks how the CNP solution graph is built and what state it holds. The factory copies
// ProblemData into independent graphs whose engine is seeded with the given seed, and it refuses
// node ids that are not 0 to count minus one and pair totals above the 32-bit int range. A graph
// from the constructor has no components until initialize_components_and_mapping runs. Slots are
// numbered by the node-set scan, and removed nodes map to -1. Clones copy every order and the
// engine. path_data builds the path 0-1-...-(n-1), whose n(n-1)/2 connected pairs the tests use as
// objectives.
ProblemData path_data(int n) {
    ProblemData data(n);
    for (int v = 0; v < n; ++v) {
        data.add_node(v);
    }
    for (int v = 0; v + 1 < n; ++v) {
        data.add_edge(v, v + 1);
    }
    return data;
}

TEST(CnpGraphFactory, CopiesTheInputGraphWithNothingRemoved) {
    ProblemData data(4);
    data.add_edge(0, 1);
    data.add_edge(1, 2);
    data.add_edge(2, 0);
    data.add_node(3);
    const auto graph = data.create_original_graph(2, 7);
    EXPECT_EQ(graph->get_num_nodes(), 4);
    EXPECT_EQ(graph->get_node_count(), 4);
    EXPECT_EQ(graph->get_budget(), 2);
    EXPECT_EQ(graph->get_objective_value(), 3);  // the triangle; node 3 alone
    EXPECT_TRUE(graph->get_removed_nodes().empty());
    EXPECT_EQ(graph->get_components().size(), 2u);

    // A default engine reseeded with 7 must equal the graph's, so the factory seeds with exactly
    // the given seed and makes no draw while building.
    std::mt19937 seeded;
    seeded.seed(7u);
    EXPECT_EQ(graph->get_engine(), seeded);
}

TEST(CnpGraphFactory, GraphsFromOneInputAreIndependent) {
    ProblemData data = path_data(6);
    const auto first = data.create_original_graph(1, 3);
    const auto second = data.create_original_graph(1, 3);
    first->remove_node(2);
    // Removing node 2 from the 6-path leaves {0,1} and {3,4,5}, which gives 1 + 3 pairs. The twin
    // keeps P(6) = 15, and the input still has both of node 2's edges.
    EXPECT_EQ(first->get_objective_value(), 1 + 3);
    EXPECT_EQ(second->get_objective_value(), 15);
    EXPECT_FALSE(second->is_node_removed(2));
    EXPECT_EQ(data.get_adj_list()[2].size(), 2u);
    EXPECT_EQ(data.num_nodes(), 6);
}

// An adjacency-list file numbered from 1 gives exactly such a graph.
TEST(CnpGraphFactory, RefusesIdsThatAreNotZeroToCountMinusOne) {
    // The first input starts its ids at 1 and the second never mentions id 1, so neither is the
    // dense range 0 to count minus one, and the message must name that rule.
    ProblemData numbered_from_one(0);
    numbered_from_one.add_edge(1, 2);
    numbered_from_one.add_edge(2, 3);
    ProblemData with_gap(3);
    with_gap.add_edge(0, 2);
    for (const ProblemData* data : {&numbered_from_one, &with_gap}) {
        try {
            data->create_original_graph(1, 0);
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("node ids 0 to num_nodes() - 1"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(CnpGraphFactory, LargestCountableComponent) {
    // 65,536 * 65,535 / 2 = 2,147,450,880. This is the largest single path whose pair count still
    // fits under 2,147,483,647.
    const auto graph = path_data(65536).create_original_graph(0, 0);
    EXPECT_EQ(graph->get_objective_value(), 2147450880);
}

TEST(CnpGraphFactory, RefusesMorePairsThanTheObjectiveCanCount) {
    // 65,537 nodes in one component: 2,147,516,416 pairs.
    EXPECT_THROW(path_data(65537).create_original_graph(0, 0), std::overflow_error);

    // Spread over components, the total counts, not the largest one.
    ProblemData two_halves(2 * 46341 + 2);
    for (int half = 0; half < 2; ++half) {
        // Bases 0 and 46,342 give two disjoint paths of 46,342 nodes. Each half alone fits in an
        // int; only their sum overflows.
        const int base = half * 46342;
        for (int v = base; v + 1 < base + 46342; ++v) {
            two_halves.add_edge(v, v + 1);
        }
    }
    // 2 * P(46342) = 2,147,534,622 > 2,147,483,647.
    try {
        two_halves.create_original_graph(0, 0);
        FAIL() << "no exception";
    } catch (const std::overflow_error& error) {
        // The message must carry the computed total, not just a generic overflow.
        EXPECT_NE(std::string(error.what()).find("2147534622"), std::string::npos)
            << error.what();
    }
}

TEST(CnpGraph, DefaultGraphIsEmpty) {
    CNP_Graph graph;
    EXPECT_EQ(graph.get_num_nodes(), 0);
    EXPECT_EQ(graph.get_node_count(), 0);
    EXPECT_EQ(graph.get_objective_value(), 0);
    EXPECT_TRUE(graph.get_removed_nodes().empty());
    graph.initialize_components_and_mapping();
    EXPECT_EQ(graph.get_objective_value(), 0);
    EXPECT_TRUE(graph.get_components().empty());
    // 5489 is the standard default seed of std::mt19937.
    EXPECT_EQ(graph.get_engine(), std::mt19937(5489u));
    EXPECT_EQ(graph.clone()->get_num_nodes(), 0);
    // A random feasible graph drawn from an empty graph still scores 0.
    EXPECT_EQ(graph.get_random_feasible_graph(3)->get_objective_value(), 0);
}

TEST(CnpGraph, ConstructorLeavesComponentsUncomputed) {
    CNP_Graph graph(ordered_set({0, 1}), {{1}, {0}}, 1, 0);
    EXPECT_TRUE(graph.get_components().empty());
    EXPECT_EQ(graph.get_objective_value(), 0);
    // Before initialisation every node maps to -1 and the objective stays 0. After it, the single
    // pair 0-1 counts 1.
    EXPECT_EQ(graph.get_node_to_component(), (std::vector<int>{-1, -1}));
    graph.initialize_components_and_mapping();
    EXPECT_EQ(graph.get_objective_value(), 1);
}

// The last neighbour pushed is explored first: the adjacency set of 2
// iterates 1, then 0, so 0 comes off the stack before 1.
TEST(CnpGraphComponents, MemberOrderIsCollectionOrder) {
    CNP_Graph graph(ordered_set({2, 0, 1}), {{2}, {2}, ordered_set({1, 0})}, 0, 0);
    graph.initialize_components_and_mapping();
    EXPECT_EQ(graph.get_components(), (Slots{{2, 0, 1}}));
    EXPECT_EQ(graph.get_node_to_component(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(graph.get_objective_value(), 3);
    // get_component(0) gives {0, 2, 1}, which differs from the slot order {2, 0, 1}, so it is
    // checked on its own.
    EXPECT_EQ(graph.get_component(0), (std::vector<int>{0, 2, 1}));
}

// Slots are numbered in the order in which the node-set scan meets them.
TEST(CnpGraphComponents, SlotsFollowTheNodeSetScan) {
    std::vector<std::unordered_set<int>> adj(6);
    adj[0] = {1};
    adj[1] = {0};
    adj[4] = {5};
    adj[5] = {4};
    CNP_Graph graph(ordered_set({5, 0, 3, 1, 2, 4}), std::move(adj), 0, 0);
    graph.initialize_components_and_mapping();
    // The scan 5, 0, 3, 1, 2, 4 opens slot 0 at 5 (with 4), slot 1 at 0 (with 1), slot 2 at 3 and
    // slot 3 at 2. Nodes 1 and 4 are already placed when the scan reaches them. Two edges give 1 +
    // 1 pairs.
    EXPECT_EQ(graph.get_components(), (Slots{{5, 4}, {0, 1}, {3}, {2}}));
    EXPECT_EQ(graph.get_node_to_component(), (std::vector<int>{1, 1, 3, 2, 0, 0}));
    EXPECT_EQ(graph.get_objective_value(), 2);
}

TEST(CnpGraphComponents, GraphWithoutEdgesHasOneSlotPerNode) {
    CNP_Graph graph(ordered_set({3, 1, 0, 2}), std::vector<std::unordered_set<int>>(4), 0, 0);
    graph.initialize_components_and_mapping();
    EXPECT_EQ(graph.get_components(), (Slots{{3}, {1}, {0}, {2}}));
    EXPECT_EQ(graph.get_objective_value(), 0);
}

TEST(CnpGraphComponents, RemovedNodeSplitsAPathAndBelongsToNoSlot) {
    auto graph = path_data(5).create_original_graph(1, 0);
    // Cutting node 2 out of the 5-path leaves {0,1} and {3,4}, one pair each.
    graph->update_graph_by_removed_nodes({2});
    EXPECT_EQ(graph->get_components().size(), 2u);
    EXPECT_EQ(graph->get_node_to_component()[2], -1);
    EXPECT_EQ(graph->get_objective_value(), 2);
    for (const auto& slot : graph->get_components()) {
        EXPECT_EQ(slot.size(), 2u);
    }
}

TEST(CnpGraph, CloneIsDeepAndKeepsEveryOrder) {
    ProblemData data(0);
    std::mt19937 edges(11);
    for (int i = 0; i < 60; ++i) {
        // Endpoints are taken mod 40, so repeated edges and u == v can be drawn. The add_node loop
        // that follows covers the ids no edge touched.
        data.add_edge(static_cast<int>(edges() % 40), static_cast<int>(edges() % 40));
    }
    for (int v = 0; v < 40; ++v) {
        data.add_node(v);
    }
    auto graph = data.create_original_graph(5, 9);
    graph->remove_node(3);
    graph->remove_node(17);
    graph->set_node_age(4, 12);
    const auto copy = graph->clone();
    EXPECT_EQ(copy->get_components(), graph->get_components());
    EXPECT_EQ(copy->get_node_to_component(), graph->get_node_to_component());
    EXPECT_EQ(copy->get_objective_value(), graph->get_objective_value());
    EXPECT_EQ(copy->get_engine(), graph->get_engine());
    // The removed sets are compared as sequences, so the clone must keep their iteration order,
    // not just their contents.
    EXPECT_EQ(std::vector<int>(copy->get_removed_nodes().begin(), copy->get_removed_nodes().end()),
              std::vector<int>(graph->get_removed_nodes().begin(),
                               graph->get_removed_nodes().end()));

    // Re-adding node 3 in the copy must leave the original's removed set untouched.
    copy->add_node(3);
    EXPECT_TRUE(graph->is_node_removed(3));
    EXPECT_FALSE(copy->is_node_removed(3));
}

}  // namespace
}  // namespace vizizi
