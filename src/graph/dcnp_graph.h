#pragma once

// The solution graph of the distance-based Critical Node Problem.
//
// It holds its own copy of the input graph, the removed nodes (the solution)
// and, for every node, its reach list: the nodes that are not removed and
// that it reaches by a path of at most `distance` edges through nodes that
// are not removed. The reach lists are kept exact move by move; their lengths
// add up to `khop_total`, which counts every such pair twice, so the
// objective is always khop_total / 2. A run of moves that reads no list (the
// local search) may defer the lists: the counts stay exact, and the lists
// that changed are searched again when the deferral ends.
//
// Node ids run from 0 to get_node_count() - 1. They are not checked here (the
// Python boundary checks them), so the hot paths stay lean. A reduction
// deletes nodes for good but keeps their ids, isolated and not removed, in
// every per-node array.
//
// Every scan over a set follows the set's iteration order, and every draw
// comes from the graph's own engine, so a graph and its copy in the same state
// behave identically. Searches write stamps and scratch arrays, so a graph
// must not be used from two threads at once, not even for queries.

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include "graph/node_labels.h"
#include "graph/reach_batch.h"

namespace vizizi {

namespace testing {
class DCNP_GraphTestPeer;
}

class DCNP_Graph {
public:
    // An empty graph: no node, no valid id, objective 0, engine seeded 5489.
    DCNP_Graph() = default;

    // Takes over the node set and the neighbour sets, which must number the
    // nodes 0 to nodes.size() - 1; seeds the engine with `seed` and builds
    // every reach list. `distance` must be at least 1. Nothing is removed.
    DCNP_Graph(std::unordered_set<int>&& nodes, int distance,
               std::vector<std::unordered_set<int>>&& adj, int budget, int seed);

    // Copies (the implicit copy constructor, and clone) are deep, scratch
    // included, and continue the engine's sequence where the source stands.
    std::unique_ptr<DCNP_Graph> clone() const;

    // The node count at construction; a reduction does not lower it.
    int get_num_nodes() const { return node_count; }
    int get_node_count() const { return node_count; }

    // Pairs joined within `distance` hops: khop_total / 2 narrowed to int.
    int get_objective_value() const;
    int calculate_khop_tree_size() const;

    const std::unordered_set<int>& get_removed_nodes() const { return removed_nodes; }
    bool is_node_removed(int node) const { return removed_flags[node] != 0; }
    void set_node_age(int node, int age) { node_age[node] = age; }

    // Read-only views of the state.
    int get_budget() const { return budget; }
    int get_distance() const { return distance; }
    long long get_khop_total() const { return khop_total; }
    const std::vector<int>& get_khop_tree(int node) const { return khop_tree[node]; }
    int get_khop_tree_size(int node) const { return khop_tree_size[node]; }
    const std::mt19937& get_engine() const { return rng; }

    // Moves. Each rebuilds only the reach lists that can change: the node's
    // own and those of the nodes within `distance` hops of it.
    void remove_node(int node);
    void add_node(int node);

    // Deferral of the reach lists, for a run of moves and choices that reads
    // no list, such as the local search. While deferred, remove_node and
    // add_node keep every reach count, depth count and the total exact, but
    // only note whose list has changed; restore_reach_lists() searches
    // those again and ends the deferral. Lists read in between may be out
    // of date. Every choice, count and objective is the same either way.
    void defer_reach_lists() { reach_lists_deferred = true; }
    void restore_reach_lists();
    bool are_reach_lists_deferred() const { return reach_lists_deferred; }
    // Defers the lists and lets them all go, for a graph that only searches
    // and is then thrown away: copies of it are cheap, and while it stays
    // deferred, a new removed set or a reduction counts every reach afresh
    // in batches instead of searching every list again.
    // restore_reach_lists() builds them all again.
    void drop_reach_lists();

    // The removed set becomes `nodes`; every reach list is rebuilt (or, while
    // the lists are deferred, every reach counted).
    void update_graph_by_removed_nodes(const std::unordered_set<int>& nodes);

    // Deletes `nodes` from the graph for good and lowers the budget by their
    // number; the removed set is emptied first. Works in place.
    void get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes);

    // Rebuilds every reach list; while the lists are deferred, counts every
    // reach afresh instead, and every list counts as changed.
    void build_tree();

    // Copies of this graph whose removed set is drawn at random from the node
    // set by a partial Fisher-Yates shuffle on an engine seeded with `seed`:
    // `partial_budget` nodes, or `budget` nodes for the feasible graph (at
    // most all of them). This graph and its engine are left unchanged.
    std::unique_ptr<DCNP_Graph> get_random_partial_graph(int partial_budget, int seed) const;
    std::unique_ptr<DCNP_Graph> get_random_feasible_graph(int seed) const;

    // Move choices of the local search (dcnp_move_selection.cpp). They leave
    // the solution, the reach lists and the total as they were; ties among
    // equally good candidates are drawn from the graph's engine.
    //
    // The node whose removal lowers khop_total most, or -1.
    int find_best_node_to_remove();
    // The removed node whose return raises khop_total least, or -1.
    int find_best_node_to_add();
    // A uniformly drawn node that is not removed; -1 when every id is
    // removed; std::invalid_argument when the graph has no ids.
    int random_select_node_to_remove() const;

private:
    friend class testing::DCNP_GraphTestPeer;

    void rebuild_csr();
    // The bit rows of the nodes with many neighbours, on a graph small
    // enough for them.
    void build_bit_rows();
    // removed_flags, present_bits and the blocked marks of the batched
    // searches from removed_nodes, and for one node.
    void set_removed_flags();
    void set_removed_flag(int node, bool removed);
    std::uint32_t next_visit_stamp();
    void rebuild_khop_tree(int v);
    int count_khop_reach(int v);
    // Breadth-first search from `source` through nodes that are not removed,
    // at most `hops` edges deep. Leaves the nodes reached in bfs_queue[1 ..
    // count], in discovery order, and returns their count. Should that pass
    // `enough`, it may stop there and return a count above `enough`; the
    // hop levels are then not recorded.
    int search_reach(int source, int hops, int enough = std::numeric_limits<int>::max());
    int search_reach_by_rows(int source, int hops, int enough);
    // Moves (dcnp_graph_moves.cpp). One node more or less in u's reach at
    // `level`, in the counts and the total (not in the list); and erasing a
    // node of the deepest level from u's list.
    void count_one_more(int u, int level);
    void count_one_less(int u, int level);
    void erase_deepest(int u, int node);
    // Labels the nodes on levels `first` to
    // `last` of u's reach list (level 0 is u itself) with their positions
    // and levels, and fills level_start for u's list.
    void label_levels(int u, int first, int last);
    // The smallest list position among the neighbours of `node` labelled
    // with `level`, or the largest int when there is none.
    int first_neighbour_at(int node, int level) const;
    // When putting `node` back, `level` hops from u, adds `node` alone to
    // u's reach list, inserts it at its place and returns true; otherwise
    // returns false and changes nothing.
    bool insert_without_search(int u, int node, int level);
    // The moves while the reach lists are deferred.
    void remove_node_deferred(int node);
    void add_node_deferred(int node);
    // Counts the reach of nodes[0 .. count - 1] afresh, depth by depth, and
    // notes that their lists have changed.
    void recount_reach(const int* nodes, int count);
    void note_stale_list(int node);
    // build_tree while the lists are deferred.
    void count_every_reach();
    // The reach list of v is in breadth-first order, so the nodes fewer than
    // `distance` hops away come first: this many of them.
    int near_reach_size(int v) const;
    // Move selection. Fills depth_prefix from the depth counts of `node`'s
    // reach list and returns the number of its near nodes.
    int profile_near_reach(int node);
    // After profile_near_reach: how many pairs through the node a node at
    // `depth` from it can at most lose.
    long long cut_bound_at(int depth) const;
    // An upper bound of the fall of khop_total if `node` were removed, and
    // the fall itself, or a value below `give_up_below` as soon as the fall
    // is sure to be below it.
    long long removal_gain_bound(int node);
    long long removal_gain(int node, long long give_up_below);
    // The pairs through a centre node, from the searches of its inner nodes
    // (dcnp_move_selection.cpp).
    void label_partners(const int* near, int near_count);
    void unlabel_partners(const int* near, int near_count);
    long long count_joined_pairs(const int* near, int near_count, int begin, int end,
                                 long long& possible, long long enough);
    // The rise of khop_total if the removed `node`, which reaches
    // `reach_count` nodes when back (-1: not known yet), were put back, or a
    // value above `give_up_above` as soon as the rise is sure to exceed that.
    long long insertion_cost(int node, int reach_count, long long give_up_above);
    // Whether the best re-insertion bounds its candidates by their reach,
    // counted first, rather than by their neighbours that are not removed;
    // and its draw among the cheapest candidates.
    bool count_back_reach_first() const;
    int draw_cheapest_insertion(long long best);
    // The compressed adjacency and removed flags, as the batched counts read
    // them.
    ReachGraph reach_graph() const;

    // Ids 0 .. node_count - 1; the length of every per-node array.
    int node_count = 0;
    // Hop limit of the reach lists; at least 1 except in an empty graph.
    int distance = 0;
    // How many nodes the feasible completion removes; lowered by a reduction.
    int budget = 0;
    // Nodes still part of the graph (a reduction erases from it).
    std::unordered_set<int> nodes_set;
    // Written by set_node_age for the local search; read by no operation here.
    std::vector<int> node_age;
    // Neighbour sets; every edge is stored at both ends.
    std::vector<std::unordered_set<int>> adj_list;
    // Compressed copy of adj_list[0 .. node_count - 1] in set order, as of the
    // last construction or reduction: the neighbours of v are
    // csr_neighbors[csr_offsets[v] .. csr_offsets[v + 1] - 1].
    std::vector<int> csr_offsets;
    std::vector<int> csr_neighbors;
    // 1 exactly for the members of removed_nodes.
    std::vector<char> removed_flags;
    // Reach list of every node, in breadth-first discovery order; empty for a
    // removed node.
    std::vector<std::vector<int>> khop_tree;
    // khop_tree_size[v] == khop_tree[v].size().
    std::vector<int> khop_tree_size;
    // khop_depth_count[v][d - 1]: how many nodes of v's reach lie d hops
    // from v, for d from 1 to at least the deepest (a last count may be 0);
    // empty for a removed node. Exact while the lists are deferred as well.
    std::vector<std::vector<int>> khop_depth_count;
    // Sum of khop_tree_size: twice the number of pairs within distance.
    long long khop_total = 0;
    // The solution.
    std::unordered_set<int> removed_nodes;
    // The graph's own engine; the const random choice advances it.
    mutable std::mt19937 rng;

    // Scratch of the searches and choices. They carry no meaning from one
    // operation to the next but are copied with the graph.
    //
    // A node is open to the current search and not seen yet when its mark
    // is below the stamp. A removed node's mark is closed_mark, above every
    // stamp, so that a search reads one word per neighbour.
    static constexpr std::uint32_t closed_mark = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> visit_mark;
    std::uint32_t visit_stamp = 0;
    std::vector<int> bfs_depth;
    // Entry 0 is the start of the current search, entries from 1 on the
    // nodes that it reached. Its hop level d ends at bfs_level_end[d], for d
    // up to bfs_levels, the deepest level that it reached (level 0 is the
    // start).
    std::vector<int> bfs_queue;
    std::vector<int> bfs_level_end;
    int bfs_levels = 0;
    // With a hop limit of 3 or more, on graphs of at most 64 nodes and on
    // graphs of at most max_bit_row_nodes nodes with a mean degree of 8 or
    // more, the searches keep the
    // nodes not seen yet as a bit set of row_words words (0 otherwise), and
    // a node with at least 2 * row_words neighbours has its neighbours as a bit
    // row, bit_rows[bit_row_index[v] * row_words ..], built with the
    // compressed adjacency. present_bits has the bits of the nodes that are
    // not removed.
    static constexpr int max_bit_row_nodes = 4096;
    int row_words = 0;
    std::vector<int> bit_row_index;
    std::vector<std::uint64_t> bit_rows;
    std::vector<std::uint64_t> present_bits;
    std::vector<std::uint64_t> unseen_bits;
    // The deferral of the reach lists: whether it is on, and the nodes
    // whose lists have changed since it began (flagged in list_stale).
    bool reach_lists_deferred = false;
    std::vector<char> list_stale;
    std::vector<int> stale_lists;
    // The nodes near a deferred move, and their counts per depth.
    std::vector<int> move_reach;
    std::vector<int> recount_reached;
    std::vector<int> recount_per_depth;
    // The reach list of the node that remove_node is removing.
    std::vector<int> old_tree_buffer;
    // The equally good candidates of a best choice, in scan order.
    std::vector<int> tie_candidates;
    // The best removal's bound of each gain, the order in which it
    // evaluates the candidates (largest bound first), and the node counts
    // per hop depth around one candidate, added up.
    std::vector<long long> gain_bound;
    std::vector<int> candidate_order;
    std::vector<long long> depth_prefix;
    // The best re-insertion's candidates in scan order, their reach counts
    // when back and their costs.
    std::vector<int> scan_order;
    std::vector<int> back_reach;
    std::vector<long long> insertion_costs;
    // Up to this many nodes near a candidate, the choices search from each
    // of them (into near_buffer) rather than in batches.
    static constexpr int few_near_nodes = 8;
    std::vector<int> near_buffer;
    // The searches for the pairs through a candidate: the class of every
    // node (its depth from the candidate when near it, else 0), which
    // searches look for each class and what finding one is worth.
    std::vector<int> partner_class;
    std::vector<std::uint64_t> partner_sources;
    std::vector<int> partner_weight;
    // Scratch of the batched reach counts.
    ReachBatch reach_batch;
    // The moves' edits of one reach list: the positions and levels of its
    // nodes, where each level begins, and the ranks of one node's
    // neighbours.
    NodeLabels list_position;
    NodeLabels list_level;
    std::vector<int> level_start;
    NodeLabels neighbour_rank;
};

}  // namespace vizizi
