#pragma once

// Fixtures shared by the CNP graph tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"

namespace vizizi {

// Reaches the graph's internals that no public result shows directly.
struct CNP_GraphTestAccess {
    static int& visit_stamp(CNP_Graph& graph) { return graph.visit_stamp; }
    static std::vector<int>& visit_mark(CNP_Graph& graph) { return graph.visit_mark; }
    static int& component_stamp(CNP_Graph& graph) { return graph.component_stamp; }
    static std::vector<int>& component_mark(CNP_Graph& graph) { return graph.component_mark; }
    static std::vector<std::vector<int>>& components(CNP_Graph& graph) { return graph.components; }
    static const std::vector<int>& local_index(const CNP_Graph& graph) { return graph.local_index; }
    static const std::vector<int>& cut_size(const CNP_Graph& graph) { return graph.cut_size; }
    static const std::vector<std::int64_t>& cut_pairs(const CNP_Graph& graph) {
        return graph.cut_pairs;
    }
    static const std::vector<int>& cut_children(const CNP_Graph& graph) {
        return graph.cut_children;
    }
    static const std::vector<bool>& is_articulation(const CNP_Graph& graph) {
        return graph.is_articulation;
    }
    static int dfs_time(const CNP_Graph& graph) { return graph.dfs_time; }
    // Whether the graph holds an undo point.
    static bool undo_marked(const CNP_Graph& graph) { return graph.undo->active; }
};

}  // namespace vizizi

namespace vizizi::cnp_test {

// A set that iterates in `order`. Small sets of small ids iterate in the
// reverse of their insertion order; the check keeps the fixture honest.
inline std::unordered_set<int> ordered_set(std::initializer_list<int> order) {
    const std::vector<int> wanted(order);
    std::unordered_set<int> set;
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
        set.insert(*it);
    }
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), wanted) << "fixture set order";
    return set;
}

// Nodes 0 to n - 1 and `edges` random edges (self-loops and repeats kept).
inline ProblemData random_data(int n, int edges, std::mt19937& engine) {
    ProblemData data(n);
    for (int v = 0; v < n; ++v) {
        data.add_node(v);
    }
    for (int e = 0; e < edges; ++e) {
        data.add_edge(static_cast<int>(engine() % static_cast<unsigned>(n)),
                      static_cast<int>(engine() % static_cast<unsigned>(n)));
    }
    return data;
}

inline ProblemData random_data(int n, int edges, std::uint32_t seed) {
    std::mt19937 engine(seed);
    return random_data(n, edges, engine);
}

}  // namespace vizizi::cnp_test
