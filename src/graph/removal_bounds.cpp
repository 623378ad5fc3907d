/*
 * Walks the open sources in batches of up to 64, one bit lane per source, and adds each batch's
 * dominator counts to the caller's bounds. run_batch turns each source's balls into exact-depth
 * rings and marks depth-1 nodes as their own branches. settle_level then runs over depths 2 to
 * hops in increasing order, since each depth reads what its parents got one depth earlier.
 * add_to_bounds walks the dominator chains through count_dominators. The lane words are zeroed
 * before the first batch and after each one, while dominator, branch and level are read only in
 * lanes where the current batch wrote them.
 */
#include "graph/removal_bounds.h"

#include <algorithm>
#include <cstddef>

#include "graph/bit_words.h"

namespace vizizi {

bool RemovalBounds::compute(const ReachMatrix& matrix, const ReachGraph& graph, int nodes,
                            const StopCondition& stop, std::vector<long long>& lower,
                            std::vector<long long>& upper) {
    hops = matrix.hops();
    node_count = nodes;
    // Both bounds start at zero and only grow; a closed node lies in no ball, so it is never
    // counted and keeps 0.
    lower.assign(nodes, 0);
    upper.assign(nodes, 0);
    at_level.assign(static_cast<std::size_t>(hops + 1) * nodes, 0);
    near_lanes.assign(nodes, 0);
    root_dominated.assign(nodes, 0);
    nodes_at_level.resize(hops + 1);
    // Resized but not cleared: an entry is read only in a lane where w is not root-dominated, and
    // settle_level writes it for that lane in the same batch.
    dominator.resize(static_cast<std::size_t>(nodes) * lane_count);
    branch.resize(static_cast<std::size_t>(nodes) * lane_count);
    level.resize(static_cast<std::size_t>(nodes) * lane_count);
    single_own_parent.assign(nodes, 0);

    int lanes = 0;
    for (int source = 0; source < nodes; ++source) {
        if (graph.blocked[source] != 0) {
            continue;
        }
        // Closed nodes take no lane, so one batch may span far more than 64 ids; with no open node
        // no batch runs and the call still returns true.
        sources[lanes++] = source;
        if (lanes == lane_count) {
            // The stop is looked at only before a batch, so a batch once begun always finishes.
            if (must_stop(stop)) {
                return false;
            }
            run_batch(matrix, graph, lanes, lower, upper);
            lanes = 0;
        }
    }
    if (lanes > 0) {
        if (must_stop(stop)) {
            return false;
        }
        run_batch(matrix, graph, lanes, lower, upper);
    }
    return true;
}

void RemovalBounds::run_batch(const ReachMatrix& matrix, const ReachGraph& graph, int lanes,
                              std::vector<long long>& lower, std::vector<long long>& upper) {
    // Each lane's levels, from its source's balls.
    const int words = matrix.words();
    for (std::vector<int>& level : nodes_at_level) {
        level.clear();
    }
    for (int lane = 0; lane < lanes; ++lane) {
        const Lanes bit = Lanes{1} << lane;
        const int source = sources[lane];
        for (int t = 0; t <= hops; ++t) {
            const ReachMatrix::Word* const within = matrix.ball(source, t);
            const ReachMatrix::Word* const nearer = t > 0 ? matrix.ball(source, t - 1) : nullptr;
            Lanes* const lanes_at = at_level.data() + static_cast<std::size_t>(t) * node_count;
            std::vector<int>& level = nodes_at_level[t];
            for (int j = 0; j < words; ++j) {
                // The t-ball minus the (t - 1)-ball leaves the nodes exactly t hops from the
                // source; for t = 0 that is the open source alone.
                ReachMatrix::Word word = within[j] & (nearer != nullptr ? ~nearer[j] : ~0ULL);
                for (; word != 0; word &= word - 1) {
                    const int w = j * 64 + __builtin_ctzll(word);
                    // A node enters a depth list once, on the first lane that places it there, so
                    // each list holds exactly the nodes with a nonzero word at that depth.
                    if (lanes_at[w] == 0) {
                        level.push_back(w);
                    }
                    lanes_at[w] |= bit;
                    // Nodes at the full depth are not near, so add_to_bounds never takes them as
                    // escape routes.
                    if (t < hops) {
                        near_lanes[w] |= bit;
                    }
                }
            }
        }
        // The source is its own root in its lane, which ends every dominator_in chain at it.
        root_dominated[source] |= bit;
    }

    // The source's neighbours are their own branches; deeper nodes take
    // their dominators level by level.
    for (const int w : nodes_at_level[1]) {
        root_dominated[w] |= at_level[static_cast<std::size_t>(node_count) + w];
    }
    // Increasing order is required: depth t reads the root_dominated bits, dominators and branches
    // settled at depth t - 1.
    for (int t = 2; t <= hops; ++t) {
        settle_level(graph, t);
    }

    for (int t = 2; t <= hops; ++t) {
        const Lanes* const lanes_at = at_level.data() + static_cast<std::size_t>(t) * node_count;
        for (const int w : nodes_at_level[t]) {
            // Root-dominated lanes add nothing, since count_dominators counts only dominators
            // other than the source.
            const Lanes dominated = lanes_at[w] & ~root_dominated[w];
            if (dominated != 0) {
                add_to_bounds(graph, w, t, dominated, lower, upper);
            }
        }
    }

    // Leave the lane words clean for the next batch.
    for (int t = 0; t <= hops; ++t) {
        Lanes* const lanes_at = at_level.data() + static_cast<std::size_t>(t) * node_count;
        // Every word set in this batch belongs to a node in some depth list (the source at depth
        // 0, near nodes below hops), so this clears all of them without a full sweep.
        for (const int w : nodes_at_level[t]) {
            lanes_at[w] = 0;
            near_lanes[w] = 0;
            root_dominated[w] = 0;
            single_own_parent[w] = 0;
        }
    }
}

void RemovalBounds::settle_level(const ReachGraph& graph, int t) {
    const Lanes* const here = at_level.data() + static_cast<std::size_t>(t) * node_count;
    const Lanes* const above = here - node_count;
    const int* const offsets = graph.offsets;
    const int* const neighbours = graph.neighbours;
    for (const int w : nodes_at_level[t]) {
        const Lanes lanes_here = here[w];
        // Parents per lane, counted up to two, apart for those that are
        // their own branch and those below another node of the chain.
        Lanes own_once = 0;
        Lanes own_twice = 0;
        Lanes other_once = 0;
        Lanes other_twice = 0;
        for (int i = offsets[w], end = offsets[w + 1]; i < end; ++i) {
            const int p = neighbours[i];
            // The lanes in which p lies one hop nearer than w, so p is a parent of w on a shortest
            // path.
            const Lanes parent = above[p] & lanes_here;
            const Lanes own = parent & root_dominated[p];
            const Lanes other = parent & ~own;
            // Each once/twice pair counts per lane and saturates: a bit reaches twice only when a
            // second parent sets it while once is already set.
            own_twice |= own_once & own;
            own_once |= own;
            other_twice |= other_once & other;
            other_once |= other;
        }
        // Two parents of which one is its own branch lie on different
        // branches, since a node below another one lies deeper than it.
        root_dominated[w] |= own_twice | (own_once & other_once);
        // Every lane of w falls into one case: root-dominated, one own parent alone, one other
        // parent alone, or several other parents; so skipping at the continue means w is
        // root-dominated in all its lanes.
        const Lanes single_own = own_once & ~own_twice & ~other_once;
        const Lanes single = single_own | (other_once & ~other_twice & ~own_once);
        single_own_parent[w] |= single_own;
        const Lanes several_others = other_twice & ~own_once;
        if ((single | several_others) == 0) {
            continue;
        }
        // Lane by lane: the single parent, or the meeting point of several
        // parents below other nodes, unless two of them lie on different
        // branches.
        int* const nearest = dominator.data() + static_cast<std::size_t>(w) * lane_count;
        int* const top = branch.data() + static_cast<std::size_t>(w) * lane_count;
        int* const depth = level.data() + static_cast<std::size_t>(w) * lane_count;
        for (Lanes lanes = single | several_others; lanes != 0; lanes &= lanes - 1) {
            // The depth lets meet_in step the deeper chain first.
            depth[__builtin_ctzll(lanes)] = t;
        }
        for (Lanes open = several_others; open != 0; open &= open - 1) {
            // -1 marks a lane in which no parent has been seen yet.
            nearest[__builtin_ctzll(open)] = -1;
        }
        Lanes unsettled = several_others;
        for (int i = offsets[w], end = offsets[w + 1]; i < end; ++i) {
            const int p = neighbours[i];
            const Lanes parent = above[p];
            for (Lanes lanes = parent & single; lanes != 0; lanes &= lanes - 1) {
                const int lane = __builtin_ctzll(lanes);
                nearest[lane] = p;
                top[lane] = branch_in(lane, p);
            }
            for (Lanes lanes = parent & unsettled; lanes != 0; lanes &= lanes - 1) {
                const int lane = __builtin_ctzll(lanes);
                if (nearest[lane] < 0) {
                    nearest[lane] = p;
                    top[lane] = branch_in(lane, p);
                } else if (branch_in(lane, p) != top[lane]) {
                    root_dominated[w] |= Lanes{1} << lane;
                    unsettled &= ~(Lanes{1} << lane);
                } else {
                    // On one branch the nearest common dominator so far is where the two chains
                    // meet; the branch top stays the same.
                    nearest[lane] = meet_in(lane, nearest[lane], p);
                }
            }
        }
    }
}

int RemovalBounds::meet_in(int lane, int a, int b) const {
    // Both lie on one branch, below its top or at it; a chain that reaches
    // the top meets the other there.
    const Lanes bit = Lanes{1} << lane;
    // The deeper node steps up its chain, b on a tie. Example: a and b at depth 3 under c and d at
    // depth 2, both under top x at depth 1: b becomes d, a becomes c, b becomes x, and x is
    // returned as root-dominated.
    while (a != b) {
        if ((root_dominated[a] & bit) != 0) {
            return a;
        }
        if ((root_dominated[b] & bit) != 0) {
            return b;
        }
        // Depths are read only for nodes that are not root-dominated, because the two checks above
        // return first.
        if (level[static_cast<std::size_t>(a) * lane_count + lane] >
            level[static_cast<std::size_t>(b) * lane_count + lane]) {
            a = dominator[static_cast<std::size_t>(a) * lane_count + lane];
        } else {
            b = dominator[static_cast<std::size_t>(b) * lane_count + lane];
        }
    }
    return a;
}

void RemovalBounds::count_dominators(int w, int lane, std::vector<long long>& bound) const {
    const int source = sources[lane];
    // w must not be root-dominated in the lane, so its dominator entry is set; the walk counts
    // every dominator between w and the source, neither of them included.
    for (int v = dominator[static_cast<std::size_t>(w) * lane_count + lane]; v != source;
         v = dominator_in(lane, v)) {
        ++bound[v];
    }
}

void RemovalBounds::add_to_bounds(const ReachGraph& graph, int w, int t, Lanes dominated,
                                  std::vector<long long>& lower, std::vector<long long>& upper) {
    // At the full depth every path within hops is a shortest one, so each dominator cuts the pair
    // in both bounds.
    if (t == hops) {
        for (Lanes lanes = dominated; lanes != 0; lanes &= lanes - 1) {
            const int lane = __builtin_ctzll(lanes);
            count_dominators(w, lane, lower);
            count_dominators(w, lane, upper);
        }
        return;
    }
    // A near neighbour that is its own branch escapes w in every lane but
    // the one where it is w's branch, which takes it to be w's single
    // parent: a branch lies above the nodes below it.
    Lanes own_once = 0;
    Lanes own_twice = 0;
    for (int i = graph.offsets[w], end = graph.offsets[w + 1]; i < end; ++i) {
        const int y = graph.neighbours[i];
        const Lanes own = near_lanes[y] & root_dominated[y];
        own_twice |= own_once & own;
        own_once |= own;
    }
    // In a lane of single_own_parent[w], the one own-branch near neighbour is that parent and does
    // not escape, while a second one does; in other lanes one such neighbour already escapes.
    Lanes unescaped = dominated & ~((own_once & ~single_own_parent[w]) | own_twice);
    // A near neighbour below another node escapes w in the lanes where its
    // branch is not w's.
    const int* const own_branch = branch.data() + static_cast<std::size_t>(w) * lane_count;
    // Stops as soon as every lane has escaped; branch entries of w and y are set for the lanes
    // tested, since neither is root-dominated there.
    for (int i = graph.offsets[w], end = graph.offsets[w + 1]; i < end && unescaped != 0; ++i) {
        const int y = graph.neighbours[i];
        const int* const other_branch = branch.data() + static_cast<std::size_t>(y) * lane_count;
        for (Lanes lanes = unescaped & near_lanes[y] & ~root_dominated[y]; lanes != 0;
             lanes &= lanes - 1) {
            const int lane = __builtin_ctzll(lanes);
            if (other_branch[lane] != own_branch[lane]) {
                unescaped &= ~(Lanes{1} << lane);
            }
        }
    }
    // A lane with no escape may still have the pair cut, so it raises only the upper bound.
    for (; unescaped != 0; unescaped &= unescaped - 1) {
        count_dominators(w, __builtin_ctzll(unescaped), upper);
    }
}

}  // namespace vizizi
