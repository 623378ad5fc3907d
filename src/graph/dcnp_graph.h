#pragma once

// The solution graph of the distance-based Critical Node Problem.
//
// It holds its own copy of the input graph, the removed nodes (the solution)
// and, for every node, the size of its reach: the nodes that are not removed
// and that it reaches by a path of at most `distance` edges through nodes
// that are not removed. The sizes are kept exact move by move; they add up
// to `khop_total`, which counts every such pair twice, so the objective is
// always khop_total / 2.
//
// The reaches are counted in one of two ways, fixed when the graph is built
// from the input graph and kept by its copies:
// - on a small graph whose nodes reach much of it, a reach matrix holds
//   every node's reach as bit sets, level by level (reach_matrix.h), and
//   the moves and choices read it;
// - otherwise the per-depth counts of every reach are kept, and a move
//   counts again, 64 nodes at a time, the reaches that it can change.
// Every count, choice and draw is the same either way.
//
// The reach lists themselves (`khop_tree`, in breadth-first order) are not
// kept up to date by the moves: they are a cache that reach_lists() brings
// up to date on request, one search per list that has changed. Nothing on
// the way of a search reads them, and copies leave them out.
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
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include "common/stop_condition.h"
#include "common/uncopied.h"
#include "graph/reach_batch.h"
#include "graph/reach_matrix.h"
#include "graph/removal_bounds.h"
#include "graph/undo_journal.h"

namespace vizizi {

namespace testing {
class DCNP_GraphTestPeer;
}

class DCNP_Graph {
public:
    // An empty graph: no node, no valid id, objective 0, engine seeded 5489.
    DCNP_Graph() = default;

    // Takes over the node set and the neighbour sets, which must number the
    // nodes 0 to nodes.size() - 1; seeds the engine with `seed` and counts
    // every reach. `distance` must be at least 1. Nothing is removed.
    DCNP_Graph(std::unordered_set<int>&& nodes, int distance,
               std::vector<std::unordered_set<int>>&& adj, int budget, int seed);

    // Copies (the implicit copy constructor, and clone) are deep, scratch
    // included, and continue the engine's sequence where the source stands;
    // they leave the reach lists out.
    std::unique_ptr<DCNP_Graph> clone() const;

    // The node count at construction; a reduction does not lower it.
    int get_num_nodes() const { return node_count; }
    int get_node_count() const { return node_count; }

    // Pairs joined within `distance` hops: khop_total / 2 narrowed to int.
    int get_objective_value() const;
    int calculate_khop_tree_size() const;

    const std::unordered_set<int>& get_removed_nodes() const { return removed_nodes; }
    bool is_node_removed(int node) const { return removed_flags[node] != 0; }
    void set_node_age(int node, int age) {
        if (undo->active) {
            undo->ages.note(node, node_age[node]);
        }
        node_age[node] = age;
    }

    // Read-only views of the state.
    int get_budget() const { return budget; }
    int get_distance() const { return distance; }
    long long get_khop_total() const { return khop_total; }
    int get_khop_tree_size(int node) const { return khop_tree_size[node]; }
    const std::mt19937& get_engine() const { return rng; }
    bool counts_by_matrix() const { return by_matrix; }

    // The reach list of `node`, in breadth-first order, brought up to date
    // first if a move has changed it since it was last asked for.
    const std::vector<int>& reach_list(int node);

    // Moves. Each counts again only the reaches that can change: those of
    // the node and of the nodes within `distance` hops of it.
    void remove_node(int node);
    void add_node(int node);

    // The removed set becomes `nodes`; every reach is counted afresh.
    void update_graph_by_removed_nodes(const std::unordered_set<int>& nodes);

    // Deletes `nodes` from the graph for good and lowers the budget by their
    // number; the removed set is emptied first. Works in place.
    void get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes);

    // Counts every reach afresh (the counts stay what they were).
    void build_tree();

    // Copies of this graph whose removed set is drawn at random from the node
    // set by a partial Fisher-Yates shuffle on an engine seeded with `seed`:
    // `partial_budget` nodes, or `budget` nodes for the feasible graph (at
    // most all of them). This graph and its engine are left unchanged.
    std::unique_ptr<DCNP_Graph> get_random_partial_graph(int partial_budget, int seed) const;
    std::unique_ptr<DCNP_Graph> get_random_feasible_graph(int seed) const;

    // Move choices of the local search (dcnp_move_selection.cpp). They leave
    // the solution and every count as they were; ties among equally good
    // candidates are drawn from the graph's engine.
    //
    // The node whose removal lowers khop_total most, or -1.
    int find_best_node_to_remove();
    // The removed node whose return raises khop_total least, or -1.
    int find_best_node_to_add();
    // The same two choices, abandoned as soon as `stop` holds (checked
    // between candidates): then nothing is drawn and the answer is empty.
    std::optional<int> find_best_node_to_remove(const StopCondition& stop);
    std::optional<int> find_best_node_to_add(const StopCondition& stop);
    // A uniformly drawn node that is not removed; -1 when every id is
    // removed; std::invalid_argument when the graph has no ids.
    int random_select_node_to_remove() const;

    // A point to come back to, for a stop in the middle of a run of moves:
    // undo_to_mark() puts back the removed set, every count, the node ages
    // set since and the engine as they were at mark_undo_point(). While a
    // mark is set, the moves note what they change; clear_undo_mark() ends
    // that. Copies carry no mark.
    void mark_undo_point();
    void undo_to_mark();
    void clear_undo_mark();

private:
    friend class testing::DCNP_GraphTestPeer;

    // --- State (dcnp_graph.cpp) ---

    void rebuild_csr();
    // The bit rows of the nodes with many neighbours, on a graph small
    // enough for them.
    void build_bit_rows();
    // removed_flags, present_bits and the blocked marks of the batched
    // searches from removed_nodes, and for one node.
    void set_removed_flags();
    void set_removed_flag(int node, bool removed);
    std::uint32_t next_visit_stamp();
    // Breadth-first search from `source` through nodes that are not removed,
    // at most `hops` edges deep. Leaves the nodes reached in bfs_queue[1 ..
    // count], in discovery order, and returns their count. Should that pass
    // `enough`, it may stop there and return a count above `enough`; the
    // hop levels are then not recorded.
    int search_reach(int source, int hops, int enough = std::numeric_limits<int>::max());
    // The search by visit marks and, on graphs with bit rows, by rows; each
    // adds the neighbour entries it reads to searched_edges when `counted`.
    template <bool counted>
    int search_reach_by_marks(int source, int hops, int enough);
    template <bool counted>
    int search_reach_by_rows(int source, int hops, int enough);
    int count_khop_reach(int v);
    // The compressed adjacency and removed flags, as the batched counts and
    // the reach matrix read them.
    ReachGraph reach_graph() const;
    // Counts every reach afresh: builds the reach matrix, or counts in
    // batches, and marks every list as changed.
    void count_every_reach();
    // The number of levels that the reach matrix keeps; whether this graph
    // counts by the matrix, chosen from its reaches with nothing removed.
    int matrix_hops() const;
    void choose_counting();

    // --- Counts and moves (dcnp_graph_moves.cpp) ---

    // Sets the reach count of u, adjusting the total.
    void set_reach_count(int u, int count);
    // The reach of v by one search, with its count and depth counts; marks
    // its list as changed.
    void search_one_reach(int v);
    // Counts the reach of nodes[0 .. count - 1] afresh, depth by depth.
    void recount_reach(const int* nodes, int count);
    // The moves on each way of counting.
    void remove_node_batched(int node);
    void add_node_batched(int node);
    void move_by_matrix(int node, bool remove);
    // Keeps the counts of u as they are now for undo_to_mark(), unless
    // they are kept already.
    void note_for_undo(int u) {
        if (undo->active && !undo->kept_counts.has(u)) {
            keep_for_undo(u);
        }
    }
    void keep_for_undo(int u);
    // One node more or less in u's reach at `level`, in the counts and the
    // total.
    void count_one_more(int u, int level);
    void count_one_less(int u, int level);

    // --- Move selection (dcnp_move_selection.cpp) ---

    // The passes of the best removal: over the candidates one by one (on
    // either way of counting), given up once its searches have read more
    // than `work_cap` neighbour entries; over the bounds of every gain from
    // the reach matrix; and the choice between them on a graph counted by
    // the matrix. Each ends as soon as `stop` holds.
    enum class Pass { done, stopped, over_work_cap };
    static constexpr long long no_work_cap = std::numeric_limits<long long>::max();
    Pass best_removal_by_candidates(const StopCondition& stop, long long& best, long long work_cap);
    Pass best_removal_by_bounds(const StopCondition& stop, long long& best);
    Pass best_removal_on_matrix(const StopCondition& stop, long long& best);
    // The best re-insertion on each way of counting; both give up as soon
    // as `stop` holds, returning false.
    bool best_insertion_batched(const StopCondition& stop, long long& best);
    bool best_insertion_by_matrix(const StopCondition& stop, long long& best);
    int draw_best_removal(long long best);
    // On a graph counted by the matrix: how many nodes of `node`'s reach
    // lie at each depth from 1 to distance - 1 (or to the matrix's last
    // level, when that comes first).
    const std::vector<int>& near_depth_counts_by_matrix(int node);
    // Fills depth_prefix from the depth counts of `node`'s reach and returns
    // the number of its near nodes (fewer than `distance` hops away).
    int profile_near_reach(int node);
    // After profile_near_reach: how many pairs through the node its
    // removal can at most cut, each counted from both ends.
    long long near_cut_bound() const;
    // An upper bound of the fall of khop_total if `node` were removed, and
    // the fall itself, or a value below `give_up_below` as soon as the fall
    // is sure to be below it.
    long long removal_gain_bound(int node);
    long long removal_gain(int node, long long give_up_below);
    // The pairs through a centre node, from the searches of its inner nodes.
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
    // back_reach[i]: the open neighbours of scan_order[i]; and
    // candidate_order: the candidates' indexes by back_reach, smallest
    // first.
    void count_open_neighbours();
    void order_by_back_reach(int count);
    int draw_cheapest_insertion(long long best);

    // Ids 0 .. node_count - 1; the length of every per-node array.
    int node_count = 0;
    // Hop limit of the reaches; at least 1 except in an empty graph.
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
    // Every id, in breadth-first order over the compressed adjacency: the
    // batched counts take their start nodes in this order, so that the 64
    // searches of a batch share most of their ground.
    std::vector<int> count_order;
    // khop_tree_size[v]: how many nodes v reaches; 0 for a removed node.
    std::vector<int> khop_tree_size;
    // Sum of khop_tree_size: twice the number of pairs within distance.
    long long khop_total = 0;
    // The solution.
    std::unordered_set<int> removed_nodes;
    // The graph's own engine; the const random choice advances it.
    mutable std::mt19937 rng;

    // How the reaches are counted. By the matrix: reach_matrix holds every
    // reach. Otherwise khop_depth_count[v][d - 1] is how many nodes of v's
    // reach lie d hops from v, for d from 1 to at least the deepest (a last
    // count may be 0), empty for a removed node.
    bool by_matrix = false;
    ReachMatrix reach_matrix;
    std::vector<std::vector<int>> khop_depth_count;

    // The reach lists, a cache: khop_tree.lists[v] is up to date unless
    // khop_tree.stale[v] is set. A copy starts with every list stale and
    // empty.
    class ReachLists {
    public:
        ReachLists() = default;
        ReachLists(const ReachLists& other) { reset(static_cast<int>(other.lists.size())); }
        ReachLists& operator=(const ReachLists& other) {
            reset(static_cast<int>(other.lists.size()));
            return *this;
        }
        ReachLists(ReachLists&&) noexcept = default;
        ReachLists& operator=(ReachLists&&) noexcept = default;
        ~ReachLists() = default;

        // Every list empty and stale.
        void reset(int node_count);
        void note_stale(int node) { stale[node] = 1; }
        std::vector<std::vector<int>> lists;
        std::vector<char> stale;
    };
    ReachLists khop_tree;

    // What undo_to_mark() needs: the state at the mark that the moves do
    // not note node by node, the node ages as they were before each
    // overwrite since, and the counts of the nodes as they were before their
    // first change since the mark: every reach count and the balls when
    // counted on the matrix; node by node, the reach count followed by the
    // depth counts, when counted in batches. A copy starts without a mark.
    struct UndoJournal {
        bool active = false;
        std::unordered_set<int> removed_nodes;
        std::mt19937 rng;
        long long khop_total = 0;
        OverwriteLog ages;
        std::vector<ReachMatrix::Word> matrix_balls;
        std::vector<int> sizes;
        KeptLists kept_counts;
    };
    Uncopied<UndoJournal> undo;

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
    // more, the searches keep the nodes not seen yet as a bit set of
    // row_words words (0 otherwise), and a node with at least 2 * row_words
    // neighbours has its neighbours as a bit row, bit_rows[bit_row_index[v]
    // * row_words ..], built with the compressed adjacency. present_bits has
    // the bits of the nodes that are not removed.
    static constexpr int max_bit_row_nodes = 4096;
    int row_words = 0;
    std::vector<int> bit_row_index;
    std::vector<std::uint64_t> bit_rows;
    std::vector<std::uint64_t> present_bits;
    std::vector<std::uint64_t> unseen_bits;
    // The nodes near a move, and their counts per depth.
    std::vector<int> move_reach;
    std::vector<int> recount_reached;
    std::vector<int> recount_per_depth;
    // The equally good candidates of a best choice, in scan order.
    std::vector<int> tie_candidates;
    // The best removal's bounds of each gain, the order in which it
    // evaluates the candidates (largest bound first), and the node counts
    // per hop depth around one candidate, added up.
    std::vector<long long> gain_bound;
    std::vector<long long> gain_floor;
    std::vector<int> candidate_order;
    std::vector<long long> depth_prefix;
    std::vector<int> node_depth_counts;
    // The bounds pass and its scratch, sized on use.
    Uncopied<RemovalBounds> removal_bounds;
    // What the best removal on a graph counted by the matrix goes by: the
    // seconds of the last bounds pass, the work of the last candidates'
    // pass and its seconds per unit of work (negative before the first),
    // and the calls since the candidates' pass was last tried. After some
    // calls with the bounds pass the candidates' pass is tried again, given
    // up once it would take half as long; each trial that fails doubles the
    // calls to the next, up to a limit.
    double bounds_pass_seconds = -1.0;
    long long candidate_pass_work = -1;
    double seconds_per_candidate_work = -1.0;
    int calls_since_candidate_trial = 0;
    static constexpr int first_trial_interval = 16;
    static constexpr int last_trial_interval = 256;
    int trial_interval = first_trial_interval;
    // The neighbour entries read by the single searches, a measure of their
    // work, counted only where the best removal weighs its passes by it (on
    // the matrix), as the batches count theirs.
    bool work_counted() const { return by_matrix; }
    long long searched_edges = 0;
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
};

}  // namespace vizizi
