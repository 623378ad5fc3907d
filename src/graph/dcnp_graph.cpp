// The DCNP solution graph: its state, the reach lists, the moves, the
// reduction and the random completions, and the factory on ProblemData that
// makes it.

#include "graph/dcnp_graph.h"
#include "graph/node_set_edits.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "common/draws.h"
#include "graph/problem_data.h"

namespace vizizi {

namespace {

constexpr long long max_objective = std::numeric_limits<int>::max();

// A lower bound of khop_total read from the degrees alone: within one hop a
// node reaches its neighbours, within two hops also every node next to any
// one of them. It lets the factory refuse a graph whose pair count cannot
// fit the objective before its reach lists take gigabytes.
long long khop_total_lower_bound(const std::vector<std::unordered_set<int>>& adj,
                                 int node_count, int distance) {
    auto degree = [&adj](int v) {
        const std::unordered_set<int>& neighbours = adj[v];
        return static_cast<long long>(neighbours.size() - neighbours.count(v));
    };
    long long total = 0;
    for (int v = 0; v < node_count; ++v) {
        long long reach = degree(v);
        if (distance >= 2) {
            for (int u : adj[v]) {
                if (u != v) {
                    reach = std::max(reach, degree(u));
                }
            }
        }
        total += reach;
    }
    return total;
}

}  // namespace

std::unique_ptr<DCNP_Graph> ProblemData::create_original_dcnp_graph(int budget, int distance,
                                                                    int seed) const {
    if (distance < 1) {
        throw std::invalid_argument("DCNP distance must be positive");
    }
    if (!has_contiguous_ids()) {
        throw std::invalid_argument("solution graphs need node ids 0 to num_nodes() - 1");
    }
    const char* too_many_pairs = "node pairs within distance exceed 2147483647";
    if (khop_total_lower_bound(adj_list, num_nodes(), distance) / 2 > max_objective) {
        throw std::overflow_error(too_many_pairs);
    }
    // Copy construction keeps every set's bucket count and iteration order.
    auto graph = std::make_unique<DCNP_Graph>(std::unordered_set<int>(nodes_set), distance,
                                              std::vector<std::unordered_set<int>>(adj_list),
                                              budget, seed);
    if (graph->get_khop_total() / 2 > max_objective) {
        throw std::overflow_error(too_many_pairs);
    }
    return graph;
}

DCNP_Graph::DCNP_Graph(std::unordered_set<int>&& nodes, int distance,
                       std::vector<std::unordered_set<int>>&& adj, int budget, int seed)
    : node_count(static_cast<int>(nodes.size())),
      distance(distance),
      budget(budget),
      nodes_set(std::move(nodes)),
      node_age(node_count, 0),
      adj_list(std::move(adj)),
      khop_tree(node_count),
      khop_tree_size(node_count, 0),
      visit_mark(node_count, 0),
      bfs_depth(node_count, 0),
      bfs_queue(node_count, 0) {
    seed_engine(rng, seed);
    rebuild_csr();
    build_tree();
}

std::unique_ptr<DCNP_Graph> DCNP_Graph::clone() const {
    return std::make_unique<DCNP_Graph>(*this);
}

int DCNP_Graph::get_objective_value() const {
    return static_cast<int>(khop_total / 2);
}

int DCNP_Graph::calculate_khop_tree_size() const {
    return static_cast<int>(khop_total / 2);
}

void DCNP_Graph::rebuild_csr() {
    csr_offsets.assign(node_count + 1, 0);
    for (int v = 0; v < node_count; ++v) {
        csr_offsets[v + 1] = csr_offsets[v] + static_cast<int>(adj_list[v].size());
    }
    csr_neighbors.resize(csr_offsets[node_count]);
    for (int v = 0; v < node_count; ++v) {
        std::copy(adj_list[v].begin(), adj_list[v].end(),
                  csr_neighbors.begin() + csr_offsets[v]);
    }
    removed_flags.assign(node_count, 0);
    for (int r : removed_nodes) {
        removed_flags[r] = 1;
    }
}

std::uint32_t DCNP_Graph::next_visit_stamp() {
    ++visit_stamp;
    if (visit_stamp == 0) {
        // After 2^32 - 1 searches the stamps start again; old marks must not
        // pass for new ones.
        std::fill(visit_mark.begin(), visit_mark.end(), 0u);
        visit_stamp = 1;
    }
    return visit_stamp;
}

int DCNP_Graph::search_reach(int source, int hops) {
    const std::uint32_t stamp = next_visit_stamp();
    int* const queue = bfs_queue.data();
    const int* const offsets = csr_offsets.data();
    const int* const neighbours = csr_neighbors.data();
    const char* const removed = removed_flags.data();
    std::uint32_t* const mark = visit_mark.data();
    int* const depth = bfs_depth.data();

    queue[0] = source;
    mark[source] = stamp;
    depth[source] = 0;
    int tail = 1;
    for (int head = 0; head < tail; ++head) {
        const int u = queue[head];
        const int next_depth = depth[u] + 1;
        // Depths never fall along the queue: once one node is too deep to
        // expand, so are all after it.
        if (next_depth > hops) {
            break;
        }
        for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
            const int w = neighbours[i];
            if (removed[w] == 0 && mark[w] != stamp) {
                mark[w] = stamp;
                depth[w] = next_depth;
                queue[tail++] = w;
            }
        }
    }
    return tail - 1;
}

int DCNP_Graph::count_khop_reach(int v) {
    return removed_flags[v] != 0 ? 0 : search_reach(v, distance);
}

void DCNP_Graph::rebuild_khop_tree(int v) {
    khop_total -= khop_tree_size[v];
    std::vector<int>& reach = khop_tree[v];
    reach.clear();
    khop_tree_size[v] = 0;
    if (removed_flags[v] != 0) {
        return;
    }
    const int count = search_reach(v, distance);
    reach.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + count);
    khop_tree_size[v] = count;
    khop_total += count;
}

void DCNP_Graph::build_tree() {
    for (int v = 0; v < node_count; ++v) {
        rebuild_khop_tree(v);
    }
}

void DCNP_Graph::remove_node(int node) {
    // Only the nodes in the old reach list of `node` can lose reach. Those
    // fewer than `distance` hops away may lose more than `node` and are
    // searched again. One exactly `distance` hops away reaches `node` last
    // and never through it, so it loses `node` alone and keeps the order of
    // the rest. The reach list is in breadth-first order, so the near nodes
    // come first: as many as a search one hop shallower reaches.
    int near_count = 0;
    if (removed_flags[node] == 0 && distance > 1) {
        near_count = search_reach(node, distance - 1);
    }
    removed_nodes.insert(node);
    removed_flags[node] = 1;
    khop_tree[node].swap(old_tree_buffer);
    rebuild_khop_tree(node);

    const int old_count = static_cast<int>(old_tree_buffer.size());
    for (int i = 0; i < near_count; ++i) {
        rebuild_khop_tree(old_tree_buffer[i]);
    }
    for (int i = near_count; i < old_count; ++i) {
        const int u = old_tree_buffer[i];
        std::vector<int>& reach = khop_tree[u];
        // `node` is among the deepest nodes of the list, near its end.
        const auto found = std::find(reach.rbegin(), reach.rend(), node);
        reach.erase(std::next(found).base());
        --khop_tree_size[u];
        --khop_total;
    }
}

void DCNP_Graph::add_node(int node) {
    removed_nodes.erase(node);
    removed_flags[node] = 0;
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
    // `node`: its new reach list.
    for (int u : khop_tree[node]) {
        rebuild_khop_tree(u);
    }
}

void DCNP_Graph::update_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
    removed_nodes = nodes;
    std::fill(removed_flags.begin(), removed_flags.end(), 0);
    for (int r : removed_nodes) {
        removed_flags[r] = 1;
    }
    build_tree();
}

void DCNP_Graph::get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
    // The budget is checked before anything changes. The removed set is
    // emptied first, so that passing the graph's own removed set deletes
    // nothing.
    const int lowered = reduced_budget(budget, &nodes == &removed_nodes ? 0 : nodes.size());
    removed_nodes.clear();
    budget = lowered;
    delete_nodes(nodes, nodes_set, adj_list);
    rebuild_csr();
    build_tree();
}

std::unique_ptr<DCNP_Graph> DCNP_Graph::get_random_partial_graph(int partial_budget,
                                                                  int seed) const {
    auto copy = clone();
    copy->update_graph_by_removed_nodes(draw_random_subset(nodes_set, partial_budget, seed));
    return copy;
}

std::unique_ptr<DCNP_Graph> DCNP_Graph::get_random_feasible_graph(int seed) const {
    return get_random_partial_graph(budget, seed);
}

}  // namespace vizizi
