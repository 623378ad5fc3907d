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
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/draws.h"
#include "graph/dcnp_graph.h"

namespace vizizi {

ReachGraph DCNP_Graph::reach_graph() const {
    return {csr_offsets.data(), csr_neighbors.data(), removed_flags.data()};
}

int DCNP_Graph::profile_near_reach(int node) {
    // depth_prefix[i]: nodes at depths 1 .. i, for the depths below
    // `distance`.
    const std::vector<int>& per_depth = khop_depth_count[node];
    const int levels = std::min(static_cast<int>(per_depth.size()), distance - 1);
    depth_prefix.assign(1, 0);
    for (int d = 0; d < levels; ++d) {
        depth_prefix.push_back(depth_prefix.back() + per_depth[d]);
    }
    return static_cast<int>(depth_prefix.back());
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

// Removing `node` cuts a pair {u, w} of its near nodes when every path of at
// most `distance` hops between them passes through it; such a pair has
// d(u, node) + d(node, w) <= distance, so one of the two lies at most
// distance / 2 hops from `node`: an inner node. Searches from the inner
// nodes, with `node` closed, find the pairs that stay joined; a search stops
// once it has found every partner that it looks for. The bound counts every
// possible pair as cut, and each pair found takes its two ends off it: a pair
// of two inner nodes is found from both ends, once each, and a pair with one
// inner end from that end alone, twice. Gives up once even the pairs not yet
// looked at cannot lift the gain to `give_up_below`.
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
    if (bound < give_up_below) {
        return bound;
    }

    // The class of a near node is its depth; a search from depth d looks
    // for the near nodes down to depth distance - d.
    const int half = distance / 2;
    const int* const reach = khop_tree[node].data();
    partner_weight.assign(levels + 1, 2);
    for (int depth = 1, i = 0; depth <= levels; ++depth) {
        if (depth <= half) {
            partner_weight[depth] = 1;
        }
        for (; i < depth_prefix[depth]; ++i) {
            partner_class[reach[i]] = depth;
        }
    }

    removed_flags[node] = 1;
    const ReachGraph graph = reach_graph();
    const int inner_count = static_cast<int>(depth_prefix[std::min(levels, half)]);
    for (int begin = 0; begin < inner_count && bound >= give_up_below;) {
        const int end = std::min(inner_count, begin + ReachBatch::width);
        partner_sources.assign(levels + 1, 0);
        partners_wanted.resize(ReachBatch::width);
        for (int i = begin; i < end; ++i) {
            const int deepest = std::min(levels, distance - partner_class[reach[i]]);
            partners_wanted[i - begin] = static_cast<int>(depth_prefix[deepest]) - 1;
            const std::uint64_t bit = std::uint64_t{1} << (i - begin);
            for (int depth = 1; depth <= deepest; ++depth) {
                partner_sources[depth] |= bit;
            }
        }
        const PartnerTargets targets{reach,
                                     near_count,
                                     partner_class.data(),
                                     partner_sources.data(),
                                     partner_weight.data(),
                                     partners_wanted.data()};
        bound -= reach_batch.count_partners(graph, reach + begin, end - begin, distance, targets);
        begin = end;
    }
    removed_flags[node] = 0;
    for (int i = 0; i < near_count; ++i) {
        partner_class[reach[i]] = 0;
    }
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

// Putting `node` back joins a pair {u, w} that was not joined when
// d(u, node) + d(node, w) <= distance, distances with `node` back: a pair
// through `node`, one of whose ends lies at most distance / 2 hops from it,
// an inner node. Each node of its reach gains `node` itself, so the cost is
// twice the reach plus twice the pairs joined. For each inner node u the
// pairs are the nodes near enough to `node` that its reach list lacks; a
// pair of two inner nodes is met from both ends, once each, and a pair with
// one inner end from that end alone, twice. The sum never falls, so the
// count stops as soon as it passes `give_up_above`.
long long DCNP_Graph::insertion_cost(int node, int reach_count, long long give_up_above) {
    long long cost = 2LL * reach_count;
    if (cost > give_up_above || distance == 1) {
        return cost;
    }
    removed_flags[node] = 0;
    // Leaves the depth from `node` of every node of its reach in bfs_depth,
    // under the current stamp.
    const int count = search_reach(node, distance);
    removed_flags[node] = 1;

    const std::uint32_t stamp = visit_stamp;
    const std::uint32_t* const mark = visit_mark.data();
    const int* const depth = bfs_depth.data();
    const int* const queue = bfs_queue.data();
    // depth_prefix[j]: nodes at depths 1 .. j from `node`.
    depth_prefix.assign(distance + 1, 0);
    for (int i = 1; i <= count; ++i) {
        ++depth_prefix[depth[queue[i]]];
    }
    for (int j = 1; j <= distance; ++j) {
        depth_prefix[j] += depth_prefix[j - 1];
    }

    const int half = distance / 2;
    const int inner_count = static_cast<int>(depth_prefix[half]);
    for (int i = 1; i <= inner_count && cost <= give_up_above; ++i) {
        const int u = queue[i];
        const int deepest = distance - depth[u];
        const int deepest_inner = std::min(deepest, half);
        long long inner_pairs = depth_prefix[deepest_inner] - 1;  // u itself is inner
        long long outer_pairs = depth_prefix[deepest] - depth_prefix[deepest_inner];
        for (const int w : khop_tree[u]) {
            if (mark[w] == stamp) {
                const int d = depth[w];
                if (d <= deepest_inner) {
                    --inner_pairs;
                } else if (d <= deepest) {
                    --outer_pairs;
                }
            }
        }
        cost += inner_pairs + 2 * outer_pairs;
    }
    return cost;
}

// The best re-insertion scans the removed set in its iteration order and
// keeps the nodes of the smallest cost. Here every candidate's reach when
// back is counted first, in batches; twice that is a lower bound of its
// cost. The candidates are then evaluated smallest bound first, and a node
// whose bound or partial cost passes the best so far cannot end among the
// best. The tied candidates, put back in scan order, are the same.
int DCNP_Graph::find_best_node_to_add() {
    if (removed_nodes.empty()) {
        return -1;
    }
    scan_order.assign(removed_nodes.begin(), removed_nodes.end());
    const int count = static_cast<int>(scan_order.size());
    back_reach.resize(count);
    // Each search starts at its removed node and passes no other removed
    // node, which is that node's reach when it alone is back.
    const ReachGraph graph = reach_graph();
    for (int begin = 0; begin < count; begin += ReachBatch::width) {
        const int size = std::min(count - begin, ReachBatch::width);
        reach_batch.count_each(graph, scan_order.data() + begin, size, distance,
                               back_reach.data() + begin);
    }
    candidate_order.resize(count);
    for (int i = 0; i < count; ++i) {
        candidate_order[i] = i;
    }
    std::sort(candidate_order.begin(), candidate_order.end(), [this](int a, int b) {
        return back_reach[a] != back_reach[b] ? back_reach[a] < back_reach[b] : a < b;
    });

    long long best = std::numeric_limits<long long>::max();
    insertion_costs.assign(count, best);
    for (int i : candidate_order) {
        if (2LL * back_reach[i] > best) {
            break;
        }
        const long long cost = insertion_cost(scan_order[i], back_reach[i], best);
        insertion_costs[i] = cost;
        best = std::min(best, cost);
    }
    tie_candidates.clear();
    for (int i = 0; i < count; ++i) {
        if (insertion_costs[i] == best) {
            tie_candidates.push_back(scan_order[i]);
        }
    }
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    return tie_candidates[0];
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
