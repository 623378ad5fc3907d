// Removing a node and putting it back.
//
// Either move changes only the reach lists of the nodes within `distance`
// hops of the moved node, and most of those change by that node alone. A
// reach list is in breadth-first order: level by level, and within a level
// by the position of each node's discoverer (its first neighbour in the
// level above) and then by its rank in that discoverer's neighbours. When a
// list provably changes by the moved node alone, the node is erased from it
// or inserted at its place in that order, without a search; every other
// list is searched again. Either way each list ends exactly as a search
// would build it.

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "graph/dcnp_graph.h"

namespace vizizi {

void DCNP_Graph::count_one_more(int u, int level) {
    std::vector<int>& per_depth = khop_depth_count[u];
    if (static_cast<int>(per_depth.size()) < level) {
        per_depth.resize(level, 0);
    }
    ++per_depth[level - 1];
    ++khop_tree_size[u];
    ++khop_total;
}

void DCNP_Graph::count_one_less(int u, int level) {
    --khop_depth_count[u][level - 1];
    --khop_tree_size[u];
    --khop_total;
}

void DCNP_Graph::erase_deepest(int u, int node) {
    // `node` is among the deepest nodes of the list, near its end.
    std::vector<int>& reach = khop_tree[u];
    reach.erase(std::next(std::find(reach.rbegin(), reach.rend(), node)).base());
}

void DCNP_Graph::label_levels(int u, int first, int last) {
    const std::vector<int>& per_depth = khop_depth_count[u];
    const int levels = static_cast<int>(per_depth.size());
    level_start.assign(1, 0);  // level_start[d - 1]: where level d begins
    for (int d = 1; d <= levels; ++d) {
        level_start.push_back(level_start.back() + per_depth[d - 1]);
    }
    list_position.clear();
    list_level.clear();
    if (first == 0) {
        list_position.set(u, -1);
        list_level.set(u, 0);
        first = 1;
    }
    const int* const reach = khop_tree[u].data();
    for (int d = first; d <= std::min(last, levels); ++d) {
        for (int i = level_start[d - 1]; i < level_start[d]; ++i) {
            list_position.set(reach[i], i);
            list_level.set(reach[i], d);
        }
    }
}

int DCNP_Graph::first_neighbour_at(int node, int level) const {
    int first = std::numeric_limits<int>::max();
    for (int i = csr_offsets[node], end = csr_offsets[node + 1]; i < end; ++i) {
        const int x = csr_neighbors[i];
        if (list_level.has(x) && list_level.value(x) == level) {
            first = std::min(first, list_position.value(x));
        }
    }
    return first;
}

bool DCNP_Graph::insert_without_search(int u, int node, int level) {
    // The levels that say where `node` goes, and for a node that will be
    // expanded, every level that its neighbours may lie on.
    const bool expanded = level < distance;
    label_levels(u, expanded ? 0 : level - 1, expanded ? level + 1 : level - 1);
    std::vector<int>& reach = khop_tree[u];
    // Its discoverer, and its rank among the discoverer's neighbours.
    const int parent_position = first_neighbour_at(node, level - 1);
    const int parent = parent_position < 0 ? u : reach[parent_position];
    neighbour_rank.clear();
    for (int i = csr_offsets[parent], rank = 0; i < csr_offsets[parent + 1]; ++i, ++rank) {
        neighbour_rank.set(csr_neighbors[i], rank);
    }
    const int node_rank = neighbour_rank.value(node);

    // Its place among the nodes of its level, which are sorted by
    // discoverer and rank. A level the list does not have yet begins at
    // its end.
    const int levels = static_cast<int>(level_start.size()) - 1;
    int low = level <= levels ? level_start[level - 1] : level_start[levels];
    int high = level <= levels ? level_start[level] : level_start[levels];
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int y = reach[middle];
        const int y_parent = first_neighbour_at(y, level - 1);
        const bool before = y_parent < parent_position ||
                            (y_parent == parent_position && neighbour_rank.value(y) < node_rank);
        if (before) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const int slot = low;

    // Expanded, the node must find every neighbour already seen: on a level
    // up to its own, or on the next one with a discoverer before it.
    if (expanded) {
        for (int i = csr_offsets[node], end = csr_offsets[node + 1]; i < end; ++i) {
            const int w = csr_neighbors[i];
            if (removed_flags[w] != 0 || w == u) {
                continue;
            }
            if (!list_level.has(w)) {
                return false;
            }
            if (list_level.value(w) > level && first_neighbour_at(w, level) >= slot) {
                return false;
            }
        }
    }

    reach.insert(reach.begin() + slot, node);
    count_one_more(u, level);
    return true;
}

void DCNP_Graph::note_stale_list(int node) {
    if (list_stale[node] == 0) {
        list_stale[node] = 1;
        stale_lists.push_back(node);
    }
}

void DCNP_Graph::restore_reach_lists() {
    for (const int v : stale_lists) {
        rebuild_khop_tree(v);
        list_stale[v] = 0;
    }
    stale_lists.clear();
    reach_lists_deferred = false;
}

void DCNP_Graph::drop_reach_lists() {
    reach_lists_deferred = true;
    for (int v = 0; v < node_count; ++v) {
        std::vector<int>().swap(khop_tree[v]);
        note_stale_list(v);
    }
}

void DCNP_Graph::count_every_reach() {
    move_reach.clear();
    for (int v = 0; v < node_count; ++v) {
        if (removed_flags[v] == 0) {
            move_reach.push_back(v);
            continue;
        }
        // A removed node reaches nothing: its list is empty, and up to date.
        khop_total -= khop_tree_size[v];
        khop_tree_size[v] = 0;
        khop_depth_count[v].clear();
        khop_tree[v].clear();
    }
    recount_reach(move_reach.data(), static_cast<int>(move_reach.size()));
}

void DCNP_Graph::recount_reach(const int* nodes, int count) {
    if (count <= few_near_nodes) {
        // Searching each of a few nodes again costs less than setting up a
        // batch, and leaves their lists up to date as well.
        for (int i = 0; i < count; ++i) {
            rebuild_khop_tree(nodes[i]);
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
            khop_total += recount_reached[i] - khop_tree_size[u];
            khop_tree_size[u] = recount_reached[i];
            const int* const counts = recount_per_depth.data() + static_cast<std::size_t>(i) * hops;
            int levels = searched;
            while (levels > 0 && counts[levels - 1] == 0) {
                --levels;
            }
            khop_depth_count[u].assign(counts, counts + levels);
            note_stale_list(u);
        }
    }
}

// Only the nodes within `distance` hops of `node` can lose reach. One
// exactly `distance` hops away loses `node` alone; the nearer ones are
// counted again, in batches.
void DCNP_Graph::remove_node_deferred(int node) {
    if (removed_flags[node] != 0) {
        removed_nodes.insert(node);
        return;
    }
    // The node's reach: its list when that is up to date, else a search.
    int reach_count = 0;
    int near_count = 0;
    if (list_stale[node] == 0) {
        move_reach = khop_tree[node];
        reach_count = static_cast<int>(move_reach.size());
        near_count = near_reach_size(node);
    } else {
        reach_count = search_reach(node, distance);
        move_reach.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + reach_count);
        near_count = bfs_level_end[std::min(bfs_levels, distance - 1)] - 1;
    }
    removed_nodes.insert(node);
    set_removed_flag(node, true);
    rebuild_khop_tree(node);
    for (int i = near_count; i < reach_count; ++i) {
        const int u = move_reach[i];
        // An up-to-date list loses the node alone.
        if (list_stale[u] == 0) {
            erase_deepest(u, node);
        } else {
            note_stale_list(u);
        }
        count_one_less(u, distance);
    }
    recount_reach(move_reach.data(), near_count);
}

// The nodes that can gain reach are those within `distance` hops of `node`
// once it is back: its new reach. One exactly `distance` hops away gains
// `node` alone; the nearer ones are counted again, in batches.
void DCNP_Graph::add_node_deferred(int node) {
    if (removed_flags[node] == 0) {
        removed_nodes.erase(node);
        return;
    }
    removed_nodes.erase(node);
    set_removed_flag(node, false);
    rebuild_khop_tree(node);
    const std::vector<int>& reach = khop_tree[node];
    const int reach_count = static_cast<int>(reach.size());
    const int near_count = near_reach_size(node);
    for (int i = near_count; i < reach_count; ++i) {
        const int u = reach[i];
        count_one_more(u, distance);
        note_stale_list(u);
    }
    recount_reach(reach.data(), near_count);
}

void DCNP_Graph::remove_node(int node) {
    if (reach_lists_deferred) {
        remove_node_deferred(node);
        return;
    }
    // Only the nodes in the old reach list of `node` can lose reach. Those
    // fewer than `distance` hops away may lose more than `node` and are
    // searched again. One exactly `distance` hops away reaches `node` last
    // and never through it, so it loses `node` alone and keeps the order of
    // the rest. The reach list is in breadth-first order, so the near nodes
    // come first.
    const int near_count = near_reach_size(node);
    removed_nodes.insert(node);
    set_removed_flag(node, true);
    khop_tree[node].swap(old_tree_buffer);
    rebuild_khop_tree(node);

    const int old_count = static_cast<int>(old_tree_buffer.size());
    for (int i = 0; i < near_count; ++i) {
        rebuild_khop_tree(old_tree_buffer[i]);
    }
    for (int i = near_count; i < old_count; ++i) {
        const int u = old_tree_buffer[i];
        erase_deepest(u, node);
        count_one_less(u, distance);
    }
}

void DCNP_Graph::add_node(int node) {
    if (reach_lists_deferred) {
        add_node_deferred(node);
        return;
    }
    // Putting back a node that is not removed changes no list; they are all
    // searched again all the same, since none of them lacks it.
    const bool was_removed = removed_flags[node] != 0;
    removed_nodes.erase(node);
    set_removed_flag(node, false);
    // remove_node parked this node's list storage in old_tree_buffer and
    // left it the previous one's. Both are empty now; taking the larger
    // back keeps a removal followed by its re-insertion from allocating.
    std::vector<int>& storage = khop_tree[node];
    if (storage.empty() && storage.capacity() < old_tree_buffer.capacity()) {
        old_tree_buffer.clear();
        storage.swap(old_tree_buffer);
    }
    rebuild_khop_tree(node);
    // The nodes that can gain reach are those within `distance` hops of
    // `node`: its new reach list, level by level. A node exactly `distance`
    // hops away gains `node` alone, at its place in the deepest level; that
    // place costs less to find than a search where the search would be
    // long: at least three hops deep, on a graph dense enough, for a long
    // enough list. Every other list is searched again.
    const bool insert_without_search_pays =
        distance >= 3 && csr_neighbors.size() >= 4 * static_cast<std::size_t>(node_count);
    const std::vector<int>& reach = khop_tree[node];
    const std::vector<int>& per_depth = khop_depth_count[node];
    for (int level = 1, i = 0; level <= static_cast<int>(per_depth.size()); ++level) {
        for (const int end = i + per_depth[level - 1]; i < end; ++i) {
            if (!was_removed || !insert_without_search_pays || level < distance ||
                khop_tree_size[reach[i]] < 32 || !insert_without_search(reach[i], node, level)) {
                rebuild_khop_tree(reach[i]);
            }
        }
    }
}

}  // namespace vizizi
