// The hot paths allocate nothing once the graph has warmed up: the searches
// use stamps and scratch members, and reach lists are refilled in place.
//
// Allocations are counted inside a CountAllocations scope; under
// AddressSanitizer the test is skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <random>

#include "dcnp_graph_test_support.h"
#include "support/allocation_counter.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"

namespace vizizi {
namespace {

using test_support::CountAllocations;

TEST(DcnpGraphAllocations, HotPathsAllocateNothingInSteadyState) {
    if (!test_support::allocations_are_counted) {
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    }
    const ProblemData problem = testing::random_problem(300, 900, 31);
    for (int distance : {1, 2, 3, 5}) {
        for (const bool by_matrix : {true, false}) {
            SCOPED_TRACE("distance " + std::to_string(distance) +
                         (by_matrix ? ", by the matrix" : ", in batches"));
            auto graph = problem.create_original_dcnp_graph(10, distance, 1);
            testing::DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
            std::mt19937 engine(distance);
            std::uniform_int_distribution<int> pick(0, 299);
            auto pairs = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    int v = pick(engine);
                    while (graph->is_node_removed(v)) {
                        v = pick(engine);
                    }
                    graph->remove_node(v);
                    graph->add_node(v);
                }
            };
            graph->update_graph_by_removed_nodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            // Warm-up: the scratch of the searches and choices grows to the
            // sizes it needs.
            pairs(300);
            graph->find_best_node_to_remove();
            graph->find_best_node_to_add();
            {
                const CountAllocations counter;
                graph->find_best_node_to_remove();
                graph->find_best_node_to_add();
                graph->random_select_node_to_remove();
                graph->build_tree();
                EXPECT_EQ(counter.count(), 0);
            }
            {
                // The removed set is a std::unordered_set<int>, whose
                // insertion takes a node: one allocation per removal and
                // nothing else.
                const CountAllocations counter;
                pairs(200);
                EXPECT_EQ(counter.count(), 200);
            }
        }
    }
}

}  // namespace
}  // namespace vizizi
