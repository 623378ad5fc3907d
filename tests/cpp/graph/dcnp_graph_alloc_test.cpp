// The hot paths allocate nothing once the graph has warmed up: the searches
// use stamps and scratch members, and reach lists are refilled in place.
//
// Allocations are counted by replacing the global operator new for this test
// binary; the count runs only inside a CountAllocations scope. AddressSanitizer
// brings its own allocator, so under it the test is skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <random>

#include "dcnp_graph_test_support.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"

#if defined(__SANITIZE_ADDRESS__)
#define VIZIZI_COUNT_ALLOCATIONS 0
#else
#define VIZIZI_COUNT_ALLOCATIONS 1
#endif

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

}  // namespace

#if VIZIZI_COUNT_ALLOCATIONS
// GCC takes the free() inside a replacement operator delete for a mismatch
// with operator new; here the pair is malloc and free on both sides.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace vizizi {
namespace {

class CountAllocations {
public:
    CountAllocations() {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
    long count() const { return allocations; }
};

TEST(DcnpGraphAllocations, HotPathsAllocateNothingInSteadyState) {
    if (!VIZIZI_COUNT_ALLOCATIONS) {
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    }
    const ProblemData problem = testing::random_problem(300, 900, 31);
    for (int distance : {1, 2, 3}) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        auto graph = problem.create_original_dcnp_graph(10, distance, 1);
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
            // The removed set is a std::unordered_set<int>, whose insertion
            // takes a node: one allocation per removal and nothing else.
            const CountAllocations counter;
            pairs(200);
            EXPECT_EQ(counter.count(), 200);
        }
    }
}

}  // namespace
}  // namespace vizizi
