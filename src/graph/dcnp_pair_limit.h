#pragma once

// The DCNP factory's guard against graphs whose objective cannot fit an int:
// it decides whether more pairs of nodes are joined within a hop limit than a
// limit allows, without storing any reach list, so that such a graph is
// refused before its reach lists take more memory than the machine has.

#include <unordered_set>
#include <vector>

namespace vizizi {

// Whether more than `limit` unordered pairs of nodes are joined by a path of
// at most `hops` edges (`hops` at least 1) in the graph whose nodes are 0 to
// node_count - 1 and whose neighbour sets are adj[0 .. node_count - 1].
//
// The answer is exact. The pairs are counted by breadth-first searches of
// many start nodes at once, which stop as soon as the pairs certain to exist
// pass the limit; beyond the adjacency, the count takes a compressed copy of
// it and a few words per node.
bool khop_pairs_exceed(const std::vector<std::unordered_set<int>>& adj, int node_count, int hops,
                       long long limit);

}  // namespace vizizi
