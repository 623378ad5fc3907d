#pragma once

// Bounds of the removal gain of every node at once, read off the reach
// matrix by one pass over the shortest paths from every node.
//
// Removing v cuts a pair {u, w} joined within `hops` when every path of at
// most `hops` edges between them passes v. Then in particular every shortest
// path from u to w passes v: v dominates w in the layered graph of the
// shortest paths from u. So for each source u the pass finds the dominators
// of every node it reaches and counts, for each dominator v of w:
// - in both bounds, w at the full depth `hops`: every path that short is a
//   shortest one, so the pair is cut;
// - in the upper bound only, w nearer than that, unless w has a neighbour y
//   within hops - 1 of u on another branch (below another child of u in the
//   dominator tree): a shortest path to y avoids every dominator of w, and
//   one edge more reaches w, so the pair stays joined.
// Every pair is counted from both ends, as the reach total counts it, so
//     2 reach(v) + lower[v] <= gain(v) <= 2 reach(v) + upper[v],
// and on most graphs the two meet for most nodes.
//
// Sources are taken 64 at a time, one bit lane each: a node's word per
// level says in which lanes it lies at that level, and one scan of its
// neighbours settles, in all lanes at once, whether the source is its only
// common dominator (two parents on different branches). Only the nodes that
// have another dominator in some lane are then followed lane by lane.

#include <cstdint>
#include <vector>

#include "common/stop_condition.h"
#include "graph/reach_batch.h"
#include "graph/reach_matrix.h"

namespace vizizi {

class RemovalBounds {
public:
    // Fills lower[v] and upper[v] for every open v (0 for a closed one) and
    // returns true; returns false, with the bounds incomplete, as soon as
    // `stop` holds (it is checked before every batch of sources).
    bool compute(const ReachMatrix& matrix, const ReachGraph& graph, int node_count,
                 const StopCondition& stop, std::vector<long long>& lower,
                 std::vector<long long>& upper);

private:
    using Lanes = std::uint64_t;
    static constexpr int lane_count = 64;

    // One batch of sources; its results are added to the bounds.
    void run_batch(const ReachMatrix& matrix, const ReachGraph& graph, int lanes,
                   std::vector<long long>& lower, std::vector<long long>& upper);
    // The lanes in which the nodes of level `level` have a dominator other
    // than their source, and that dominator.
    void settle_level(const ReachGraph& graph, int level);
    // What the node w of level `level` adds to the bounds in the lanes in
    // which it has a dominator other than its source.
    void add_to_bounds(const ReachGraph& graph, int w, int level, Lanes dominated,
                       std::vector<long long>& lower, std::vector<long long>& upper);
    // Adds one to `bound` for each dominator of w in `lane`.
    void count_dominators(int w, int lane, std::vector<long long>& bound) const;
    // In `lane`: the node's nearest dominator and the top of its chain (its
    // branch).
    int dominator_in(int lane, int node) const {
        return (root_dominated[node] >> lane & 1) != 0 ? sources[lane]
                                                       : dominator[node * lane_count + lane];
    }
    int branch_in(int lane, int node) const {
        return (root_dominated[node] >> lane & 1) != 0 ? node : branch[node * lane_count + lane];
    }
    // The last node that the dominator chains of a and b share in `lane`.
    int meet_in(int lane, int a, int b) const;

    int hops = 0;
    int node_count = 0;
    int sources[lane_count] = {};
    // at_level[t * node_count + w]: the lanes in which w lies t hops from
    // the source; near_lanes[w]: those in which it lies fewer than `hops`
    // hops away; root_dominated[w]: those in which the source is its only
    // dominator (or it is the source). nodes_at_level[t]: the nodes that lie
    // t hops from the source in some lane.
    std::vector<Lanes> at_level;
    std::vector<Lanes> near_lanes;
    std::vector<Lanes> root_dominated;
    std::vector<std::vector<int>> nodes_at_level;
    // dominator[w * 64 + lane], branch[w * 64 + lane] and level[w * 64 +
    // lane], for the lanes in which w has a dominator other than its
    // source; single_own_parent[w]: those of them in which that dominator
    // is w's only parent and its own branch.
    std::vector<int> dominator;
    std::vector<int> branch;
    std::vector<int> level;
    std::vector<Lanes> single_own_parent;
};

}  // namespace vizizi
