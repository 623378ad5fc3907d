// Steady-state moves and choices reuse the graph's storage: the only heap
// allocation left in a remove and re-insert pair is the hash node that
// std::unordered_set makes for the node entering the removed set.
//
// Allocations are counted inside a CountAllocations scope; under
// AddressSanitizer the test is skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"
#include "support/allocation_counter.h"

namespace vizizi {
namespace {

// Counts the allocations that `work` makes.
template <class Work>
std::size_t allocations_of(Work&& work) {
    const test_support::CountAllocations counter;
    work();
    return static_cast<std::size_t>(counter.count());
}

std::unique_ptr<CNP_Graph> sparse_graph() {
    std::mt19937 engine(31);
    const int n = 3000;
    ProblemData data(n);
    for (int v = 0; v < n; ++v) {
        data.add_node(v);
    }
    for (int e = 0; e < 3600; ++e) {
        data.add_edge(static_cast<int>(engine() % n), static_cast<int>(engine() % n));
    }
    return data.create_original_graph(300, 5)->get_random_feasible_graph(6);
}

TEST(CnpGraphAllocations, RemoveAndReinsertPairs) {
    if (!test_support::allocations_are_counted) {
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    }
    auto graph = sparse_graph();
    std::mt19937 engine(2);
    std::vector<int> nodes;
    for (int i = 0; i < 2000; ++i) {
        const int v = static_cast<int>(engine() % 3000);
        if (!graph->is_node_removed(v)) {
            nodes.push_back(v);
        }
    }
    auto round = [&graph, &nodes] {
        for (int v : nodes) {
            graph->remove_node(v);
            graph->add_node(v);
        }
    };
    for (int warm_up = 0; warm_up < 3; ++warm_up) {
        round();
    }
    EXPECT_EQ(allocations_of(round), nodes.size());
}

// The choices of a local search step, asked again and again on one state.
TEST(CnpGraphAllocations, Choices) {
    if (!test_support::allocations_are_counted) {
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    }
    auto graph = sparse_graph();
    auto choices = [&graph] {
        for (int i = 0; i < 300; ++i) {
            const int slot = graph->select_component();
            graph->find_best_node_in_component(slot);
            graph->select_oldest_node_in_component(slot);
            graph->find_best_node_to_add();
        }
    };
    choices();
    EXPECT_EQ(allocations_of(choices), 0u);
}

}  // namespace
}  // namespace vizizi
