#pragma once

// Edits of a node set, its adjacency and its budget that both solution
// graphs make.

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace vizizi {

// Ids of `nodes` drawn by a partial Fisher-Yates shuffle of the set in its
// iteration order, with an engine seeded with `seed`: min(count, size) ids,
// inserted into the result in draw order. A count of 0 or less draws nothing.
std::unordered_set<int> draw_random_subset(const std::unordered_set<int>& nodes, int count,
                                           int seed);

// Deletes every id of `deleted`, in its iteration order, from `nodes` and
// from the adjacency: its own neighbour set is emptied and it leaves the
// sets of its neighbours.
void delete_nodes(const std::unordered_set<int>& deleted, std::unordered_set<int>& nodes,
                  std::vector<std::unordered_set<int>>& adj_list);

// The budget left once `deleted` nodes are deleted for good. Throws
// std::overflow_error when it would fall below the smallest int, so that a
// caller that checks first can refuse the reduction before changing anything.
int reduced_budget(int budget, std::size_t deleted);

}  // namespace vizizi
