// The DCNP solution graph: its state, the searches, the counting of every
// reach, the reach lists, the reduction and the random completions, and the
// factory on ProblemData that makes it.

#include "graph/dcnp_graph.h"
#include "graph/dcnp_pair_limit.h"
#include "graph/node_set_edits.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "common/draws.h"
#include "graph/problem_data.h"

namespace vizizi {

namespace {

constexpr long long max_objective = std::numeric_limits<int>::max();

// Graphs of at most this many nodes always count their reaches in batches.
constexpr int smallest_matrix_graph = 48;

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
    if (khop_pairs_exceed(adj_list, num_nodes(), distance, max_objective)) {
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
      khop_tree_size(node_count, 0),
      visit_mark(node_count, 0),
      bfs_depth(node_count, 0),
      bfs_queue(node_count, 0),
      bfs_level_end(static_cast<std::size_t>(std::min(distance, node_count)) + 1, 0),
      partner_class(node_count, 0) {
    seed_engine(rng, seed);
    khop_tree.reset(node_count);
    rebuild_csr();
    choose_counting();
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
    breadth_first_order(ReachGraph{csr_offsets.data(), csr_neighbors.data(), nullptr}, node_count,
                        count_order);
    build_bit_rows();
    set_removed_flags();
}

void DCNP_Graph::build_bit_rows() {
    row_words = 0;
    bit_row_index.clear();
    bit_rows.clear();
    // Rows pay where searches spread over most of a small graph and then
    // meet nodes whose neighbours are all seen, which takes a search three
    // hops deep at least: on a graph with a mean degree of eight or more,
    // or of at most 64 nodes, whose rows are single words.
    const bool dense = csr_offsets[node_count] >= 8 * node_count;
    if (node_count == 0 || node_count > max_bit_row_nodes || distance < 3 ||
        (!dense && node_count > 64)) {
        return;
    }
    row_words = (node_count + 63) / 64;
    bit_row_index.assign(node_count, -1);
    int rows = 0;
    // A row pays when reading it costs less than scanning the neighbours:
    // reading a word costs about as much as testing two neighbours.
    const int row_degree = 2 * row_words;
    for (int v = 0; v < node_count; ++v) {
        if (csr_offsets[v + 1] - csr_offsets[v] >= row_degree) {
            bit_row_index[v] = rows++;
        }
    }
    // Each row stands for at least row_words neighbour entries, so the rows
    // take no more words than the adjacency has entries.
    bit_rows.assign(static_cast<std::size_t>(rows) * row_words, 0);
    for (int v = 0; v < node_count; ++v) {
        if (bit_row_index[v] < 0) {
            continue;
        }
        std::uint64_t* const row = bit_rows.data() + std::size_t{1} * bit_row_index[v] * row_words;
        for (int i = csr_offsets[v]; i < csr_offsets[v + 1]; ++i) {
            const int w = csr_neighbors[i];
            row[w >> 6] |= std::uint64_t{1} << (w & 63);
        }
    }
    unseen_bits.assign(row_words, 0);
}

void DCNP_Graph::set_removed_flags() {
    removed_flags.assign(node_count, 0);
    visit_mark.assign(node_count, 0);
    reach_batch.resize(node_count);
    present_bits.assign(row_words, ~std::uint64_t{0});
    if (row_words > 0 && node_count % 64 != 0) {
        present_bits.back() = (std::uint64_t{1} << (node_count % 64)) - 1;
    }
    for (int r : removed_nodes) {
        set_removed_flag(r, true);
    }
}

void DCNP_Graph::set_removed_flag(int node, bool removed) {
    if ((removed_flags[node] != 0) == removed) {
        return;
    }
    removed_flags[node] = removed ? 1 : 0;
    visit_mark[node] = removed ? closed_mark : 0;
    if (removed) {
        reach_batch.block(node);
    } else {
        reach_batch.unblock(node);
    }
    if (row_words > 0) {
        const std::uint64_t bit = std::uint64_t{1} << (node & 63);
        if (removed) {
            present_bits[node >> 6] &= ~bit;
        } else {
            present_bits[node >> 6] |= bit;
        }
    }
}

std::uint32_t DCNP_Graph::next_visit_stamp() {
    if (visit_stamp >= closed_mark - 1) {
        // After the last stamp below closed_mark the stamps start again; old
        // marks must not pass for new ones, and removed nodes stay closed.
        for (int v = 0; v < node_count; ++v) {
            visit_mark[v] = removed_flags[v] != 0 ? closed_mark : 0;
        }
        visit_stamp = 0;
    }
    return ++visit_stamp;
}

namespace {

// The breadth-first order that both searches share, from `source` and at
// most `hops` levels deep: expand(u, next_depth, tail) appends the neighbours
// of u that the search has not seen yet, each with its depth, to the queue
// from `tail` on and returns the new tail. Each hop level d ends at
// level_end[d], up to `levels`, the deepest level reached; should more than
// `enough` nodes be reached, the search may stop and leave the levels.
template <class Expand>
int breadth_first(int source, int hops, int enough, int* queue, int* depth, int* level_end,
                  int& levels, Expand expand) {
    queue[0] = source;
    depth[source] = 0;
    level_end[0] = 1;
    int level = 0;
    int tail = 1;
    for (int head = 0; head < tail; ++head) {
        const int u = queue[head];
        // The first node of a level is taken once the level above has been
        // expanded, when the whole level is in the queue. Depths never fall
        // along the queue: once one node is too deep to expand, so are all
        // after it.
        if (depth[u] != level) {
            level = depth[u];
            level_end[level] = tail;
        }
        if (level >= hops) {
            break;
        }
        tail = expand(u, level + 1, tail);
        if (tail - 1 > enough) {
            return tail - 1;
        }
    }
    levels = depth[queue[tail - 1]];
    level_end[levels] = tail;
    return tail - 1;
}

}  // namespace

int DCNP_Graph::search_reach(int source, int hops, int enough) {
    if (row_words > 0) {
        return work_counted() ? search_reach_by_rows<true>(source, hops, enough)
                              : search_reach_by_rows<false>(source, hops, enough);
    }
    return work_counted() ? search_reach_by_marks<true>(source, hops, enough)
                          : search_reach_by_marks<false>(source, hops, enough);
}

template <bool counted>
int DCNP_Graph::search_reach_by_marks(int source, int hops, int enough) {
    const std::uint32_t stamp = next_visit_stamp();
    int* const queue = bfs_queue.data();
    const int* const offsets = csr_offsets.data();
    const int* const neighbours = csr_neighbors.data();
    std::uint32_t* const mark = visit_mark.data();
    int* const depth = bfs_depth.data();
    mark[source] = stamp;
    return breadth_first(source, hops, enough, queue, depth, bfs_level_end.data(), bfs_levels,
                         [&](int u, int next_depth, int tail) {
                             if constexpr (counted) {
                                 searched_edges += offsets[u + 1] - offsets[u];
                             }
                             for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
                                 const int w = neighbours[i];
                                 if (mark[w] < stamp) {
                                     mark[w] = stamp;
                                     depth[w] = next_depth;
                                     queue[tail++] = w;
                                 }
                             }
                             return tail;
                         });
}

// The same search on a graph small enough for bit rows: the nodes not seen
// yet are a bit set, which folds the removed flags in and takes the place of
// the marks, and a node with a bit row that has no unseen neighbour is passed
// over without scanning its neighbours, which is most of them once a search
// has spread.
template <bool counted>
int DCNP_Graph::search_reach_by_rows(int source, int hops, int enough) {
    int* const queue = bfs_queue.data();
    const int* const offsets = csr_offsets.data();
    const int* const neighbours = csr_neighbors.data();
    const int* const row_index = bit_row_index.data();
    const std::uint64_t* const rows = bit_rows.data();
    const int words = row_words;
    std::uint64_t* const unseen = unseen_bits.data();
    int* const depth = bfs_depth.data();

    const std::uint64_t* const present = present_bits.data();
    for (int j = 0; j < words; ++j) {
        unseen[j] = present[j];
    }
    unseen[source >> 6] &= ~(std::uint64_t{1} << (source & 63));
    return breadth_first(source, hops, enough, queue, depth, bfs_level_end.data(), bfs_levels,
                         [&](int u, int next_depth, int tail) {
                             if (row_index[u] >= 0) {
                                 const std::uint64_t* const row =
                                     rows + std::size_t{1} * row_index[u] * words;
                                 std::uint64_t any = 0;
                                 for (int j = 0; j < words; ++j) {
                                     any |= row[j] & unseen[j];
                                 }
                                 if (any == 0) {
                                     return tail;
                                 }
                             }
                             if constexpr (counted) {
                                 searched_edges += offsets[u + 1] - offsets[u];
                             }
                             for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
                                 const int w = neighbours[i];
                                 std::uint64_t& word = unseen[w >> 6];
                                 const std::uint64_t bit = std::uint64_t{1} << (w & 63);
                                 if ((word & bit) != 0) {
                                     word &= ~bit;
                                     depth[w] = next_depth;
                                     queue[tail++] = w;
                                 }
                             }
                             return tail;
                         });
}

int DCNP_Graph::count_khop_reach(int v) {
    return removed_flags[v] != 0 ? 0 : search_reach(v, distance);
}

ReachGraph DCNP_Graph::reach_graph() const {
    return {csr_offsets.data(), csr_neighbors.data(), removed_flags.data()};
}

int DCNP_Graph::matrix_hops() const {
    // No shortest path has more edges than the graph has nodes less one, so
    // a larger hop limit reaches nothing more.
    return std::min(distance, std::max(1, node_count - 1));
}

void DCNP_Graph::choose_counting() {
    // The matrix pays where nodes reach a good part of the graph: a move
    // then changes most balls anyway, and one word of a ball stands for 64
    // nodes. Where reaches are small, the batched counts touch only them;
    // and on the smallest graphs, where every search is a handful of steps,
    // keeping the balls costs more than it saves (measured: the crossover
    // lies between 34 and 62 nodes).
    by_matrix = node_count > smallest_matrix_graph && ReachMatrix::fits(node_count, matrix_hops());
    count_every_reach();
    if (by_matrix && 4 * khop_total < static_cast<long long>(node_count) * node_count) {
        by_matrix = false;
        reach_matrix.release();
        count_every_reach();
    }
    // Only the best removal on the matrix weighs its passes by their work.
    reach_batch.count_work(by_matrix);
}

void DCNP_Graph::count_every_reach() {
    khop_tree.reset(node_count);
    if (by_matrix) {
        std::vector<std::vector<int>>().swap(khop_depth_count);
        reach_matrix.build(reach_graph(), node_count, matrix_hops());
        khop_total = 0;
        for (int v = 0; v < node_count; ++v) {
            khop_tree_size[v] = reach_matrix.reach_count(v);
            khop_total += khop_tree_size[v];
        }
        return;
    }
    khop_depth_count.resize(node_count);
    move_reach.clear();
    for (const int v : count_order) {
        if (removed_flags[v] == 0) {
            move_reach.push_back(v);
            continue;
        }
        // A removed node reaches nothing.
        note_for_undo(v);
        set_reach_count(v, 0);
        khop_depth_count[v].clear();
    }
    recount_reach(move_reach.data(), static_cast<int>(move_reach.size()));
}

void DCNP_Graph::ReachLists::reset(int node_count) {
    lists.assign(static_cast<std::size_t>(node_count), {});
    stale.assign(static_cast<std::size_t>(node_count), 1);
}

const std::vector<int>& DCNP_Graph::reach_list(int node) {
    std::vector<int>& list = khop_tree.lists[node];
    if (khop_tree.stale[node] != 0) {
        const int count = count_khop_reach(node);
        list.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + count);
        khop_tree.stale[node] = 0;
    }
    return list;
}

void DCNP_Graph::build_tree() {
    count_every_reach();
}

void DCNP_Graph::update_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
    removed_nodes = nodes;
    set_removed_flags();
    count_every_reach();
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
    count_every_reach();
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
