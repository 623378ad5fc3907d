#pragma once

// One member of a population: a removed-node set with its objective, the
// survival score of the last ranking, a unique id, and its similarity to
// every other member of the same pool.

#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vizizi {

struct PopulationMember {
    // Never changed after the member is made; parent selection hands out
    // copies of the pointer, which keep the set alive after the member left.
    std::shared_ptr<const std::unordered_set<int>> solution;
    int obj_value = INT_MAX;  // lower is better
    double score = 0.0;       // higher is worse; current right after compute_scores
    std::uint64_t id = 0;
    // (Jaccard similarity, id of the other member), one entry per other
    // member of the pool, in the order those members joined. The same pair
    // carries the same value in both members' lists.
    std::vector<std::pair<double, std::uint64_t>> similarities;
};

}  // namespace vizizi
