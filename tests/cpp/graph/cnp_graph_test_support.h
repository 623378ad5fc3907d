#pragma once

// Fixtures shared by the CNP graph tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <unordered_set>
#include <vector>

#include "graph/problem_data.h"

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
