#pragma once

// The solution graph of the Critical Node Problem: a private copy of the input
// graph, the set of removed nodes (the solution), the removal budget, one age
// per node, a random engine of its own, and the objective: the number of node
// pairs that are still joined by a path through nodes that are not removed.
//
// The objective is kept exact through the connected components of the graph
// that the non-removed nodes induce. After `initialize_components_and_mapping`
// and after every move, each non-removed node of `nodes_set` is a member of
// exactly one slot of `components`, each slot is one connected component,
// `node_to_component` maps every member to its slot, and `objective` equals
// the sum of s(s - 1)/2 over the slot sizes s.
//
// Orders are part of the behaviour. Every scan over a set follows the set's
// iteration order (sets are copy-constructed, so the order carries over from
// the input graph), the moves leave the slots and their members in a fixed
// order, and the move choices pick slots and members by position and draw
// from `rng`. A copy therefore makes exactly the choices its source would.
//
// Node ids are 0 to get_node_count() - 1; nothing here checks them (the
// Python layer does). A graph is used by one thread at a time: even the
// choices and the component search write scratch fields.
//
// State, components and objective: cnp_graph.cpp. Moves, reduction, random
// completions and the greedy fill: cnp_graph_moves.cpp. Move choices:
// cnp_move_selection.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/uncopied.h"
#include "graph/undo_journal.h"

namespace vizizi {

class CNP_Graph {
public:
    // An empty graph: no nodes, budget 0, engine seeded 5489. Only the
    // operations that take no node id may be used on it.
    CNP_Graph();

    // Takes both containers over, sizes the per-node arrays, seeds `rng` and
    // builds the compressed adjacency. The node ids must be exactly 0 to
    // nodes.size() - 1, each with an entry in `adj`. Components are not
    // computed:
    // ProblemData::create_original_graph calls
    // initialize_components_and_mapping right after.
    CNP_Graph(std::unordered_set<int>&& nodes, std::vector<std::unordered_set<int>>&& adj,
              int budget, int seed);

    // Deep, member-wise copies: sets keep their bucket count and iteration
    // order, the engine its state, the scratch fields their contents.
    CNP_Graph(const CNP_Graph&) = default;
    CNP_Graph& operator=(const CNP_Graph&) = default;
    CNP_Graph(CNP_Graph&&) noexcept = default;
    CNP_Graph& operator=(CNP_Graph&&) noexcept = default;
    ~CNP_Graph() = default;

    std::unique_ptr<CNP_Graph> clone() const;

    // --- Accessors ---------------------------------------------------------

    // Ids in the node set now (falls when nodes are deleted for good).
    int get_num_nodes() const { return static_cast<int>(nodes_set.size()); }
    // Ids at construction: valid ids are 0 to get_node_count() - 1.
    int get_node_count() const { return node_count; }
    int get_budget() const { return budget; }
    int get_objective_value() const { return objective; }
    // The solution itself; it follows every later move.
    const std::unordered_set<int>& get_removed_nodes() const { return removed_nodes; }
    bool is_node_removed(int node) const { return removed_flags[node] != 0; }
    void set_node_age(int node, int age) {
        if (undo->active) {
            undo->ages.note(node, node_age[node]);
        }
        node_age[node] = age;
    }
    const std::vector<std::vector<int>>& get_components() const { return components; }
    const std::vector<int>& get_node_to_component() const { return node_to_component; }
    const std::mt19937& get_engine() const { return rng; }

    // --- Components (cnp_graph.cpp) ----------------------------------------

    // Recomputes every slot, `node_to_component` and `objective`; slots are
    // numbered in the order in which the node-set scan meets them.
    void initialize_components_and_mapping();
    // Members of the component holding `start`, in collection order.
    std::vector<int> get_component(int start);

    // --- Moves and completions (cnp_graph_moves.cpp) -----------------------

    void remove_node(int node);
    void add_node(int node);
    // Installs `removed` as the removed set and recomputes the components.
    void update_graph_by_removed_nodes(const std::unordered_set<int>& removed);
    // Deletes the given nodes for good, lowers the budget by their number and
    // clears the removed set.
    void get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes);
    // A copy whose removed set is a random subset of the node set, of
    // min(partial_budget, nodes) or min(budget, nodes) ids.
    std::unique_ptr<CNP_Graph> get_random_partial_graph(int partial_budget, int seed) const;
    std::unique_ptr<CNP_Graph> get_random_feasible_graph(int seed) const;
    // Fills the budget greedily: each pass removes the candidate whose
    // removal leaves the smallest objective.
    void remove_best_nodes_from_set(const std::unordered_set<int>& candidate_nodes);
    // Objective before minus objective after removing `node`. The removed set
    // and the objective end as they began (the slots may be renumbered). A
    // node that is removed already gives 0 and leaves the graph as it is.
    int removal_delta(int node);

    // A point to come back to, for a stop in the middle of a run of moves:
    // undo_to_mark() puts back the removed set, the components in their
    // order, the objective, the node ages set since and the engine as they
    // were at mark_undo_point(); clear_undo_mark() forgets the point. Copies
    // carry no mark.
    void mark_undo_point();
    void undo_to_mark();
    void clear_undo_mark();

    // --- Move choices (cnp_move_selection.cpp) -----------------------------

    int select_component();
    int select_large_component();
    // Member whose removal leaves the fewest connected pairs in the component.
    int find_best_node_in_component(int component);
    int select_oldest_node_in_component(int component);
    // Removed node whose return raises the objective least; -1 if none.
    int find_best_node_to_add();
    // Objective increase if the removed `node` were put back. `seen` has one
    // zero per slot on entry and is all zero again on return.
    int objective_increase_if_added(int node, std::vector<std::uint64_t>& seen);
    // Articulation analysis of one component into the scratch arrays; run by
    // find_best_node_in_component, which prepares `local_index` and them.
    void analyze_articulation_points(int component);
    int random_node_in_component(int component);
    int random_node_in_random_component();

private:
    friend struct CNP_GraphTestAccess;

    // Member lists of erased slots, kept with their storage so that new slots
    // take no allocation. Storage, not state: a copy starts with none.
    class SpareLists {
    public:
        SpareLists() = default;
        SpareLists(const SpareLists&) noexcept {}
        SpareLists& operator=(const SpareLists&) noexcept {
            lists.clear();
            held = 0;
            return *this;
        }
        SpareLists(SpareLists&&) noexcept = default;
        SpareLists& operator=(SpareLists&&) noexcept = default;
        ~SpareLists() = default;

        // An empty list, with storage when one is kept.
        std::vector<int> take();
        // Keeps the storage of `list` unless that would hold more than
        // `limit` ints in all.
        void give(std::vector<int>&& list, std::size_t limit);

    private:
        std::vector<std::vector<int>> lists;
        std::size_t held = 0;  // total capacity of `lists`, in ints
    };

    // One step of the iterative articulation search: a member (by local
    // index) and the range of its neighbours still to read.
    struct SearchFrame {
        int local;
        int next;
        int end;
    };

    static std::uint64_t pair_count(std::uint64_t size) { return size * (size - 1) / 2; }

    std::span<const int> neighbors_of(int node) const {
        return {csr_neighbors.data() + csr_offsets[node],
                csr_neighbors.data() + csr_offsets[node + 1]};
    }

    // cnp_graph.cpp
    void rebuild_csr();
    // removed_flags and the removed nodes' visit marks from removed_nodes,
    // and for one node.
    void refresh_removed_flags();
    void set_removed_flag(int node, bool removed);
    int next_visit_stamp();
    int next_component_stamp();
    void collect_component(int start, int stamp, std::vector<int>& out);
    void add_pairs(std::uint64_t pairs);
    void subtract_pairs(std::uint64_t pairs);
    std::vector<int> take_list();
    void release_list(std::vector<int>&& list);

    // cnp_graph_moves.cpp
    void erase_component(int slot);
    std::unique_ptr<CNP_Graph> random_completion(int size, int seed) const;

    // cnp_move_selection.cpp
    int draw_candidate();
    // objective_increase_if_added for `node`, or a value above `limit` as
    // soon as the increase is known to exceed it.
    std::int64_t increase_if_added(int node, std::int64_t limit);

    // --- The graph and the solution ---

    int node_count = 0;                  // ids at construction; sizes every per-node array
    std::unordered_set<int> nodes_set;   // ids in the graph; its order is the scan order
    std::vector<int> node_age;           // per node; written only by set_node_age
    std::vector<std::unordered_set<int>> adj_list;  // symmetric neighbour sets
    std::vector<int> csr_offsets;        // node_count + 1 entries: neighbours of v are
    std::vector<int> csr_neighbors;      //   csr_neighbors[csr_offsets[v] .. csr_offsets[v + 1])
    std::vector<char> removed_flags;     // 1 exactly for the members of removed_nodes
    int budget = 0;                      // nodes a complete solution removes
    std::vector<int> node_to_component;  // slot of each member; -1 for removed and other ids
    std::vector<std::vector<int>> components;  // member lists; never empty; index = slot
    int objective = 0;                   // sum of pair_count(size) over the slots
    std::mt19937 rng;                    // drawn from only by the move choices

    // --- Articulation analysis, indexed by local index 1 to the size ---

    std::vector<int> disc;                // discovery time; 0 = not visited
    std::vector<int> low;                 // low link
    std::vector<int> subtree_size;        // members of the search subtree
    std::vector<int> cut_size;            // 1 + sizes of the subtrees cut off
    std::vector<std::int64_t> cut_pairs;  // pairs inside the subtrees cut off
    std::vector<int> cut_children;        // children whose subtree is cut off
    std::vector<bool> is_articulation;
    int dfs_time = 0;
    int dfs_root = 1;
    std::vector<int> local_index;  // node id -> position in the analysed slot; -1 otherwise

    // --- Component search and re-insertion scratch ---

    // A node is visited when its mark equals visit_stamp; a removed node's
    // mark stays above every stamp.
    std::vector<int> visit_mark;
    int visit_stamp = 0;
    std::vector<int> dfs_stack;
    std::vector<int> touched_components;  // distinct slots next to a re-inserted node
    std::vector<int> merge_buffer;        // merged member list under construction
    std::vector<int> component_mark;      // per slot index, compared with component_stamp
    int component_stamp = 0;

    std::unordered_set<int> removed_nodes;  // the solution

    // --- The undo point: the state at the mark, the node ages as they were
    // before each overwrite since, and each slot below the mark's slot count
    // as it was before its first change since the mark. A copy starts
    // without one.
    struct UndoPoint {
        bool active = false;
        std::unordered_set<int> removed_nodes;
        int objective = 0;
        std::mt19937 rng;
        OverwriteLog ages;
        std::size_t slots = 0;
        KeptLists kept_slots;
    };
    Uncopied<UndoPoint> undo;
    // Keeps slot `slot` as it is for undo_to_mark(), unless it lies beyond
    // the mark's slots or is kept already.
    void note_slot(int slot) {
        if (undo->active && static_cast<std::size_t>(slot) < undo->slots &&
            !undo->kept_slots.has(slot)) {
            keep_slot(slot);
        }
    }
    void keep_slot(int slot);

    // --- Reused storage that no result depends on ---

    SpareLists spare_lists;
    std::vector<SearchFrame> search_frames;
    std::vector<int> choice_candidates;
};

}  // namespace vizizi
