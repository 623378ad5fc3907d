// The three node choices of the DCNP local search. A candidate is evaluated
// by flipping its removed flag for a moment and counting reaches, never by a
// real move: no reach list, length or total changes.
//
// Removing v loses the pairs (v, u) for u in its reach, and every pair
// {u, w} whose paths of at most `distance` hops all pass through v; each is
// counted at both ends, so
//     gain(v) = 2 |reach(v)| + 2 |pairs cut through v|.
// Such a pair has d(u, v) + d(v, w) <= distance. A node exactly `distance`
// hops from v is therefore in no cut pair: it loses v alone, and only the
// nearer nodes, which come first in the breadth-first reach list, need a
// search. Re-insertion is the mirror image.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/draws.h"
#include "graph/dcnp_graph.h"

namespace vizizi {

int DCNP_Graph::profile_near_reach(int node) {
    const int near_count = search_reach(node, distance - 1);
    // depth_prefix[i]: nodes at depths 1 .. i. Depths rise along the queue
    // one step at a time.
    depth_prefix.assign(1, 0);
    for (int i = 1; i <= near_count; ++i) {
        if (bfs_depth[bfs_queue[i]] == static_cast<int>(depth_prefix.size())) {
            depth_prefix.push_back(depth_prefix.back());
        }
        ++depth_prefix.back();
    }
    return near_count;
}

// A node at depth i can only be cut from nodes at depth at most
// distance - i, itself excepted.
long long DCNP_Graph::cut_bound_at(int depth) const {
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    const int deepest_partner = std::min(levels, distance - depth);
    return depth_prefix[deepest_partner] - (2 * depth <= distance ? 1 : 0);
}

long long DCNP_Graph::removal_gain_bound(int node) {
    const int reach_count = khop_tree_size[node];
    long long bound = 2LL * reach_count;
    if (reach_count == 0 || distance == 1) {
        return bound;  // exact: nothing can be cut
    }
    profile_near_reach(node);
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    for (int depth = 1; depth <= levels; ++depth) {
        bound += (depth_prefix[depth] - depth_prefix[depth - 1]) * cut_bound_at(depth);
    }
    return bound;
}

// Evaluates the near nodes in list order, depth by depth, replacing each
// one's bound by its exact loss, and gives up once even the bounds of the
// rest cannot lift the gain to `give_up_below`.
long long DCNP_Graph::removal_gain(int node, long long give_up_below) {
    const int reach_count = khop_tree_size[node];
    if (reach_count == 0 || distance == 1) {
        return 2LL * reach_count;
    }
    const int near_count = profile_near_reach(node);
    long long bound = 2LL * reach_count;
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    for (int depth = 1; depth <= levels; ++depth) {
        bound += (depth_prefix[depth] - depth_prefix[depth - 1]) * cut_bound_at(depth);
    }

    removed_flags[node] = 1;
    const std::vector<int>& reach = khop_tree[node];
    int depth = 1;
    for (int i = 0; i < near_count && bound >= give_up_below; ++i) {
        while (i >= depth_prefix[depth]) {
            ++depth;
        }
        const int u = reach[i];
        const long long cut = khop_tree_size[u] - count_khop_reach(u) - 1;
        bound += cut - cut_bound_at(depth);
    }
    removed_flags[node] = 0;
    return bound;
}

// The best removal scans the ids in increasing order and keeps the nodes of
// the largest gain. It evaluates them here largest bound first and stops at
// the first bound below the best gain found: every node left out gains less
// than the final best, so the tied candidates, put back in id order, are the
// same.
int DCNP_Graph::find_best_node_to_remove() {
    if (node_count < 1) {
        return -1;
    }
    gain_bound.resize(node_count);
    candidate_order.clear();
    for (int v = 0; v < node_count; ++v) {
        if (removed_flags[v] == 0) {
            gain_bound[v] = removal_gain_bound(v);
            candidate_order.push_back(v);
        }
    }
    std::sort(candidate_order.begin(), candidate_order.end(), [this](int a, int b) {
        return gain_bound[a] != gain_bound[b] ? gain_bound[a] > gain_bound[b] : a < b;
    });

    long long best = 0;
    tie_candidates.clear();
    for (int v : candidate_order) {
        if (gain_bound[v] < best) {
            break;
        }
        const long long gain = removal_gain(v, best);
        if (gain > best) {
            tie_candidates.assign(1, v);
            best = gain;
        } else if (gain == best) {
            tie_candidates.push_back(v);
        }
    }
    std::sort(tie_candidates.begin(), tie_candidates.end());
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    // A single node is the answer only when its removal lowers the total.
    return tie_candidates.size() == 1 && best > 0 ? tie_candidates[0] : -1;
}

// Every node in the reach of `node` gains at least `node` itself, and one
// exactly `distance` hops away gains nothing else; so 2 * reach is a lower
// bound of the cost that only the nearer nodes raise. The sum never falls,
// so the count stops as soon as it passes `give_up_above`.
long long DCNP_Graph::insertion_cost(int node, long long give_up_above) {
    removed_flags[node] = 0;
    const int reach_count = count_khop_reach(node);
    long long cost = 2LL * reach_count;
    if (cost <= give_up_above) {
        // The counts below overwrite the queue.
        reach_buffer.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + reach_count);
        // The reach is in breadth-first order, so the nearer nodes come first;
        // their depths are read before the counts overwrite them.
        int near_count = 0;
        while (near_count < reach_count && bfs_depth[reach_buffer[near_count]] < distance) {
            ++near_count;
        }
        for (int i = 0; i < near_count; ++i) {
            const int u = reach_buffer[i];
            cost += count_khop_reach(u) - khop_tree_size[u] - 1;
            if (cost > give_up_above) {
                break;
            }
        }
    }
    removed_flags[node] = 1;
    return cost;
}

// The best re-insertion scans the removed set in its iteration order and
// keeps the nodes of the smallest cost. A node whose cost is known to pass
// the best so far cannot end among them and is not searched further.
int DCNP_Graph::find_best_node_to_add() {
    if (removed_nodes.empty()) {
        return -1;
    }
    long long best = std::numeric_limits<long long>::max();
    int result = -1;
    tie_candidates.clear();
    for (int r : removed_nodes) {
        const long long cost = insertion_cost(r, best);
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
