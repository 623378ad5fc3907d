// Removing a node and putting it back, the counts that the moves keep, and
// the undo point of a run of moves.
//
// Either move changes only the reaches of the nodes within `distance` hops
// of the moved node (while it is open). Counted by the reach matrix, the
// matrix recomputes their balls. Counted in batches, a node exactly
// `distance` hops away gains or loses the moved node alone, since no path
// that short passes it on to anything further; the nearer ones are counted
// again, 64 at a time.

#include <algorithm>
#include <vector>

#include "graph/dcnp_graph.h"

namespace vizizi {

void DCNP_Graph::set_reach_count(int u, int count) {
    khop_total += count - khop_tree_size[u];
    khop_tree_size[u] = count;
}

void DCNP_Graph::count_one_more(int u, int level) {
    note_for_undo(u);
    std::vector<int>& per_depth = khop_depth_count[u];
    if (static_cast<int>(per_depth.size()) < level) {
        per_depth.resize(level, 0);
    }
    ++per_depth[level - 1];
    ++khop_tree_size[u];
    ++khop_total;
}

void DCNP_Graph::count_one_less(int u, int level) {
    note_for_undo(u);
    --khop_depth_count[u][level - 1];
    --khop_tree_size[u];
    --khop_total;
}

void DCNP_Graph::search_one_reach(int v) {
    note_for_undo(v);
    khop_tree.note_stale(v);
    std::vector<int>& per_depth = khop_depth_count[v];
    if (removed_flags[v] != 0) {
        set_reach_count(v, 0);
        per_depth.clear();
        return;
    }
    const int count = search_reach(v, distance);
    const int levels = bfs_levels;
    if (static_cast<int>(per_depth.size()) != levels) {
        per_depth.resize(levels);
    }
    const int* const level_end = bfs_level_end.data();
    for (int d = 1; d <= levels; ++d) {
        per_depth[d - 1] = level_end[d] - level_end[d - 1];
    }
    set_reach_count(v, count);
}

void DCNP_Graph::recount_reach(const int* nodes, int count) {
    if (count <= few_near_nodes) {
        // Searching each of a few nodes again costs less than setting up a
        // batch.
        for (int i = 0; i < count; ++i) {
            search_one_reach(nodes[i]);
        }
        return;
    }
    const ReachGraph graph = reach_graph();
    // No path needs more hops than there are nodes.
    const int hops = std::min(distance, node_count);
    recount_reached.resize(ReachBatch::width);
    recount_per_depth.resize(static_cast<std::size_t>(ReachBatch::width) * hops);
    for (int begin = 0; begin < count; begin += ReachBatch::width) {
        const int size = std::min(count - begin, ReachBatch::width);
        const int searched =
            reach_batch.count_each_by_depth(graph, nodes + begin, size, hops,
                                            recount_reached.data(), recount_per_depth.data());
        for (int i = 0; i < size; ++i) {
            const int u = nodes[begin + i];
            note_for_undo(u);
            khop_tree.note_stale(u);
            set_reach_count(u, recount_reached[i]);
            const int* const counts = recount_per_depth.data() + static_cast<std::size_t>(i) * hops;
            int levels = searched;
            while (levels > 0 && counts[levels - 1] == 0) {
                --levels;
            }
            khop_depth_count[u].assign(counts, counts + levels);
        }
    }
}

void DCNP_Graph::move_by_matrix(int node, bool remove) {
    set_removed_flag(node, remove);
    if (remove) {
        reach_matrix.close(reach_graph(), node, move_reach);
    } else {
        reach_matrix.open(reach_graph(), node, move_reach);
    }
    for (const int u : move_reach) {
        set_reach_count(u, reach_matrix.reach_count(u));
        khop_tree.note_stale(u);
    }
}

// Only the nodes within `distance` hops of `node` can lose reach. One
// exactly `distance` hops away loses `node` alone; the nearer ones are
// counted again, in batches.
void DCNP_Graph::remove_node_batched(int node) {
    const int reach_count = search_reach(node, distance);
    move_reach.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + reach_count);
    const int near_count = bfs_level_end[std::min(bfs_levels, distance - 1)] - 1;
    set_removed_flag(node, true);
    search_one_reach(node);
    for (int i = near_count; i < reach_count; ++i) {
        const int u = move_reach[i];
        count_one_less(u, distance);
        khop_tree.note_stale(u);
    }
    recount_reach(move_reach.data(), near_count);
}

// The nodes that can gain reach are those within `distance` hops of `node`
// once it is back: its new reach. One exactly `distance` hops away gains
// `node` alone; the nearer ones are counted again, in batches.
void DCNP_Graph::add_node_batched(int node) {
    set_removed_flag(node, false);
    search_one_reach(node);
    const int reach_count = khop_tree_size[node];
    move_reach.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + reach_count);
    const int near_count = bfs_level_end[std::min(bfs_levels, distance - 1)] - 1;
    for (int i = near_count; i < reach_count; ++i) {
        const int u = move_reach[i];
        count_one_more(u, distance);
        khop_tree.note_stale(u);
    }
    recount_reach(move_reach.data(), near_count);
}

void DCNP_Graph::remove_node(int node) {
    // Removing a removed node again changes nothing.
    const bool was_removed = removed_flags[node] != 0;
    removed_nodes.insert(node);
    if (was_removed) {
        return;
    }
    if (by_matrix) {
        move_by_matrix(node, true);
    } else {
        remove_node_batched(node);
    }
}

void DCNP_Graph::add_node(int node) {
    // Putting back a node that is not removed changes nothing.
    const bool was_removed = removed_flags[node] != 0;
    removed_nodes.erase(node);
    if (!was_removed) {
        return;
    }
    if (by_matrix) {
        move_by_matrix(node, false);
    } else {
        add_node_batched(node);
    }
}

void DCNP_Graph::mark_undo_point() {
    undo->active = true;
    undo->removed_nodes = removed_nodes;
    undo->rng = rng;
    undo->khop_total = khop_total;
    undo->ages.clear();
    undo->kept_counts.begin(node_count);
    if (by_matrix) {
        // A move changes the balls of most nodes on such a graph: they are
        // kept whole.
        reach_matrix.save_balls(undo->matrix_balls);
        undo->sizes = khop_tree_size;
    }
}

void DCNP_Graph::keep_for_undo(int u) {
    undo->kept_counts.keep(u, khop_tree_size[u], khop_depth_count[u]);
}

void DCNP_Graph::undo_to_mark() {
    if (!undo->active) {
        return;
    }
    removed_nodes = undo->removed_nodes;
    set_removed_flags();
    rng = undo->rng;
    undo->ages.write_back(node_age);
    if (by_matrix) {
        reach_matrix.restore_balls(undo->matrix_balls);
        khop_tree_size = undo->sizes;
    } else {
        const KeptLists& kept = undo->kept_counts;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int u = kept.id(i);
            const std::span<const int> counts = kept.list(i);
            khop_tree_size[u] = counts.front();
            khop_depth_count[u].assign(counts.begin() + 1, counts.end());
        }
    }
    khop_total = undo->khop_total;
    khop_tree.reset(node_count);
    undo->active = false;
}

void DCNP_Graph::clear_undo_mark() {
    undo->active = false;
}

}  // namespace vizizi
