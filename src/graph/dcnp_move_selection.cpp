// The three node choices of the DCNP local search. A candidate is evaluated
// by flipping its removed flag for a moment and counting reaches, never by a
// real move: no reach list, length or total changes.

#include <limits>
#include <stdexcept>
#include <vector>

#include "graph/dcnp_graph.h"
#include "search/draws.h"

namespace vizizi {

// The gain of a node v is the fall of khop_total if v were removed: its own
// reach plus what each node u of its reach list loses. A node u exactly
// `distance` hops from v reaches v last and never through it, so it loses v
// alone; only the nearer ones, which come first in the breadth-first list,
// are counted again.
int DCNP_Graph::find_best_node_to_remove() {
    if (node_count < 1) {
        return -1;
    }
    long long best = 0;
    int result = -1;
    tie_candidates.clear();
    for (int v = 0; v < node_count; ++v) {
        if (removed_flags[v] != 0) {
            continue;
        }
        const int reach_count = khop_tree_size[v];
        long long gain = 0;
        if (reach_count > 0) {
            const int near_count = distance > 1 ? search_reach(v, distance - 1) : 0;
            removed_flags[v] = 1;
            const std::vector<int>& reach = khop_tree[v];
            gain = reach_count;
            for (int i = 0; i < near_count; ++i) {
                const int u = reach[i];
                gain += khop_tree_size[u] - count_khop_reach(u);
            }
            gain += reach_count - near_count;
            removed_flags[v] = 0;
        }
        if (gain > best) {
            tie_candidates.assign(1, v);
            best = gain;
            result = v;
        } else if (gain == best) {
            tie_candidates.push_back(v);
        }
    }
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    return result;
}

// The cost of a removed node r is the rise of khop_total if r were put
// back: its own reach plus what each node u of that reach gains. As above, a
// node exactly `distance` hops from r gains r alone.
int DCNP_Graph::find_best_node_to_add() {
    if (removed_nodes.empty()) {
        return -1;
    }
    long long best = std::numeric_limits<long long>::max();
    int result = -1;
    tie_candidates.clear();
    for (int r : removed_nodes) {
        removed_flags[r] = 0;
        const int reach_count = count_khop_reach(r);
        // The counts below overwrite the queue.
        reach_buffer.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + reach_count);
        int near_count = 0;
        while (near_count < reach_count && bfs_depth[reach_buffer[near_count]] < distance) {
            ++near_count;
        }
        long long cost = reach_count;
        for (int i = 0; i < near_count; ++i) {
            const int u = reach_buffer[i];
            cost += count_khop_reach(u) - khop_tree_size[u];
        }
        cost += reach_count - near_count;
        removed_flags[r] = 1;
        if (cost < best) {
            tie_candidates.assign(1, r);
            best = cost;
            result = r;
        } else if (cost == best) {
            tie_candidates.push_back(r);
        }
    }
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    return result;
}

int DCNP_Graph::random_select_node_to_remove() const {
    if (node_count <= 0) {
        throw std::invalid_argument("max must be positive");
    }
    // Every member of removed_nodes is a flagged id in range, so the set
    // covers the whole range exactly when it is that large; no draw could
    // then succeed.
    if (removed_nodes.size() >= static_cast<std::size_t>(node_count)) {
        return -1;
    }
    for (;;) {
        const int x = random_index(rng, node_count);
        if (removed_flags[x] == 0) {
            return x;
        }
    }
}

}  // namespace vizizi
