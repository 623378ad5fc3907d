// Steady-state moves and choices reuse the graph's storage: the only heap
// allocation left in a remove and re-insert pair is the hash node that
// std::unordered_set makes for the node entering the removed set.
//
// Allocations are counted by replacing the global operator new of this test
// program. Under AddressSanitizer, which brings its own, the test is skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"

namespace {
bool counting = false;
std::size_t allocations = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool counts_allocations = false;
#else
constexpr bool counts_allocations = true;

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#endif

namespace vizizi {
namespace {

// Counts the allocations that `work` makes.
template <class Work>
std::size_t allocations_of(Work&& work) {
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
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
    if (!counts_allocations) {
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
    if (!counts_allocations) {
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
