// Operations of the CNP solution graph that change which nodes are removed:
// the two incremental moves, replacement of the removed set, deletion of
// nodes for good, the random completions and the greedy fill.
//
// The moves keep the components exact by local work: a removal re-explores
// only the component that held the node, a re-insertion merges only the
// components next to it. The slot and member orders they leave behind are
// part of the behaviour (the move choices pick by position), so every step
// below keeps a fixed order.

#include <algorithm>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <utility>

#include "common/draws.h"
#include "graph/cnp_graph.h"
#include "graph/node_set_edits.h"

namespace vizizi {

// Deletes one slot by moving the last slot into its place, so only the moved
// slot's members are renumbered; every other slot keeps its index.
void CNP_Graph::erase_component(int slot) {
    const int last = static_cast<int>(components.size()) - 1;
    note_slot(slot);
    note_slot(last);
    if (slot != last) {
        components[slot].swap(components[last]);
        for (int member : components[slot]) {
            node_to_component[member] = slot;
        }
    }
    release_list(std::move(components.back()));
    components.pop_back();
}

void CNP_Graph::remove_node(int node) {
    if (removed_flags[node] != 0) {
        return;
    }
    const int slot = node_to_component[node];
    removed_nodes.insert(node);
    set_removed_flag(node, true);
    if (slot < 0) {
        // Components never computed, or an id outside the node set.
        initialize_components_and_mapping();
        return;
    }
    node_to_component[node] = -1;
    subtract_pairs(pair_count(components[slot].size()));

    // Each neighbour not yet reached starts a piece of the split component:
    // the first piece takes over the slot, later ones are appended.
    const int stamp = next_visit_stamp();
    bool slot_refilled = false;
    note_slot(slot);
    components[slot].clear();
    for (int neighbor : neighbors_of(node)) {
        if (removed_flags[neighbor] != 0 || visit_mark[neighbor] == stamp) {
            continue;
        }
        int piece = slot;
        if (slot_refilled) {
            piece = static_cast<int>(components.size());
            components.push_back(take_list());
        }
        slot_refilled = true;
        std::vector<int>& members = components[piece];
        collect_component(neighbor, stamp, members);
        for (int member : members) {
            node_to_component[member] = piece;
        }
        add_pairs(pair_count(members.size()));
    }
    if (!slot_refilled) {
        erase_component(slot);  // the node was the slot's only member
    }
}

void CNP_Graph::add_node(int node) {
    if (removed_flags[node] == 0) {
        return;
    }
    removed_nodes.erase(node);
    set_removed_flag(node, false);

    const int stamp = next_component_stamp();
    touched_components.clear();
    for (int neighbor : neighbors_of(node)) {
        if (removed_flags[neighbor] != 0) {
            continue;
        }
        const int slot = node_to_component[neighbor];
        if (slot < 0) {
            // A neighbour outside every slot (components never computed, or
            // the node is its own neighbour): recount everything, the node
            // included.
            initialize_components_and_mapping();
            return;
        }
        if (component_mark[slot] != stamp) {
            component_mark[slot] = stamp;
            touched_components.push_back(slot);
        }
    }

    if (touched_components.empty()) {
        const int slot = static_cast<int>(components.size());
        components.push_back(take_list());
        components.back().push_back(node);
        node_to_component[node] = slot;
        return;
    }

    // The merged list is the node, then the touched slots' members in slot
    // order, each slot's members in their stored order.
    std::sort(touched_components.begin(), touched_components.end());
    merge_buffer.clear();
    merge_buffer.push_back(node);
    for (int slot : touched_components) {
        const std::vector<int>& members = components[slot];
        merge_buffer.insert(merge_buffer.end(), members.begin(), members.end());
        subtract_pairs(pair_count(members.size()));
    }
    add_pairs(pair_count(merge_buffer.size()));

    // The smallest touched slot receives the merged list (the buffer keeps
    // the slot's old storage). The other touched slots are erased from the
    // top down, which never moves a touched slot that is still to be erased,
    // nor the smallest one.
    const int target = touched_components.front();
    note_slot(target);
    components[target].swap(merge_buffer);
    for (int member : components[target]) {
        node_to_component[member] = target;
    }
    for (std::size_t i = touched_components.size() - 1; i > 0; --i) {
        erase_component(touched_components[i]);
    }
}

int CNP_Graph::removal_delta(int node) {
    if (removed_flags[node] != 0) {
        return 0;
    }
    const int before = objective;
    remove_node(node);
    const int after = objective;
    add_node(node);
    return before - after;
}

void CNP_Graph::update_graph_by_removed_nodes(const std::unordered_set<int>& removed) {
    if (&removed != &removed_nodes) {
        removed_nodes = std::unordered_set<int>(removed);
    }
    refresh_removed_flags();
    initialize_components_and_mapping();
}

void CNP_Graph::get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
    // The budget is checked before anything changes. The removed set is
    // emptied first: passing the graph's own removed set deletes nothing.
    const int lowered = reduced_budget(budget, &nodes == &removed_nodes ? 0 : nodes.size());
    removed_nodes.clear();
    budget = lowered;
    delete_nodes(nodes, nodes_set, adj_list);
    rebuild_csr();
    initialize_components_and_mapping();
}

// A copy whose removed set is replaced by a random subset of the node set;
// neither this graph's engine nor the copy's is drawn from.
std::unique_ptr<CNP_Graph> CNP_Graph::random_completion(int size, int seed) const {
    auto graph = clone();
    graph->removed_nodes = draw_random_subset(nodes_set, size, seed);
    graph->refresh_removed_flags();
    graph->initialize_components_and_mapping();
    return graph;
}

std::unique_ptr<CNP_Graph> CNP_Graph::get_random_partial_graph(int partial_budget,
                                                               int seed) const {
    return random_completion(partial_budget, seed);
}

std::unique_ptr<CNP_Graph> CNP_Graph::get_random_feasible_graph(int seed) const {
    return random_completion(budget, seed);
}

void CNP_Graph::remove_best_nodes_from_set(const std::unordered_set<int>& candidate_nodes) {
    initialize_components_and_mapping();
    auto removed_count = [this] { return static_cast<long long>(removed_nodes.size()); };
    if (removed_count() >= budget) {
        return;
    }

    std::vector<int> candidates;
    candidates.reserve(candidate_nodes.size());
    for (int candidate : candidate_nodes) {
        if (nodes_set.find(candidate) == nodes_set.end()) {
            throw std::invalid_argument("candidate node is not present in the graph");
        }
        if (removed_flags[candidate] == 0) {
            candidates.push_back(candidate);
        }
    }
    if (static_cast<long long>(candidates.size()) < budget - removed_count()) {
        throw std::invalid_argument(
            "candidate node set does not contain enough available nodes to reach budget");
    }

    for (;;) {
        // Each candidate is measured by a real removal and re-insertion; the
        // first one with the smallest objective wins.
        auto best = candidates.end();
        int best_objective = 0;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            if (removed_flags[*it] != 0) {
                continue;
            }
            remove_node(*it);
            const int value = objective;
            add_node(*it);
            if (best == candidates.end() || value < best_objective) {
                best = it;
                best_objective = value;
            }
        }
        if (best == candidates.end()) {
            throw std::runtime_error(
                "failed to select a candidate node while filling removal budget");
        }
        remove_node(*best);
        candidates.erase(best);
        if (removed_count() >= budget) {
            return;
        }
    }
}

void CNP_Graph::mark_undo_point() {
    undo->active = true;
    undo->removed_nodes = removed_nodes;
    undo->objective = objective;
    undo->rng = rng;
    undo->ages.clear();
    undo->slots = components.size();
    undo->kept_slots.begin(undo->slots);
}

void CNP_Graph::keep_slot(int slot) {
    undo->kept_slots.keep(slot, components[slot]);
}

void CNP_Graph::undo_to_mark() {
    if (!undo->active) {
        return;
    }
    undo->active = false;
    // Every slot below the mark's count that has changed since, or has
    // been erased, was kept; slots made since lie beyond it.
    while (components.size() > undo->slots) {
        release_list(std::move(components.back()));
        components.pop_back();
    }
    while (components.size() < undo->slots) {
        components.push_back(take_list());
    }
    const KeptLists& kept = undo->kept_slots;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const int slot = kept.id(i);
        const std::span<const int> members = kept.list(i);
        components[slot].assign(members.begin(), members.end());
        for (const int member : members) {
            node_to_component[member] = slot;
        }
    }
    removed_nodes = undo->removed_nodes;
    refresh_removed_flags();
    for (const int node : removed_nodes) {
        node_to_component[node] = -1;
    }
    objective = undo->objective;
    rng = undo->rng;
    undo->ages.write_back(node_age);
}

void CNP_Graph::clear_undo_mark() {
    undo->active = false;
}

}  // namespace vizizi
