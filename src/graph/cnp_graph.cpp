// State of the CNP solution graph: construction, the compressed adjacency,
// visit stamps, the component search and the full recomputation of the
// components and the objective; and the input graph's factory for it.

#include "graph/cnp_graph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/draws.h"
#include "graph/problem_data.h"


namespace vizizi {

namespace {

constexpr int largest_stamp = std::numeric_limits<int>::max() - 1;
// The visit mark of a removed node: above every stamp, so that a search
// takes it for visited without reading the removed flag.
constexpr int removed_mark = std::numeric_limits<int>::max();

}  // namespace

std::unique_ptr<CNP_Graph> ProblemData::create_original_graph(int budget, int seed) const {
    // Every per-node array of a solution graph is indexed by node id and sized
    // by the node count, so other numberings cannot be represented.
    if (!has_contiguous_ids()) {
        throw std::invalid_argument(
            "solution graphs need node ids 0 to num_nodes() - 1, and this graph's ids are "
            "not exactly those");
    }
    std::unordered_set<int> nodes(nodes_set);
    std::vector<std::unordered_set<int>> adjacency(adj_list);
    auto graph = std::make_unique<CNP_Graph>(std::move(nodes), std::move(adjacency), budget, seed);
    graph->initialize_components_and_mapping();

    // The objective is an int. With nothing removed the graph holds the most
    // connected pairs it will ever hold, so checking them here covers every
    // later state of this graph and of its copies.
    std::uint64_t connected_pairs = 0;
    for (const auto& component : graph->get_components()) {
        const std::uint64_t size = component.size();
        connected_pairs += size * (size - 1) / 2;
    }
    if (connected_pairs > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw std::overflow_error("the graph connects " + std::to_string(connected_pairs) +
                                  " node pairs, more than the 2147483647 that a solution "
                                  "graph can count");
    }
    return graph;
}

CNP_Graph::CNP_Graph() : rng(std::mt19937::default_seed) {}

CNP_Graph::CNP_Graph(std::unordered_set<int>&& nodes,
                     std::vector<std::unordered_set<int>>&& adj, int removal_budget,
                     int seed)
    : node_count(static_cast<int>(nodes.size())),
      nodes_set(std::move(nodes)),
      adj_list(std::move(adj)),
      budget(removal_budget) {
    const auto count = static_cast<std::size_t>(node_count);
    node_age.assign(count, 0);
    node_to_component.assign(count, -1);
    seed_engine(rng, seed);
    visit_mark.assign(count, 0);
    dfs_stack.reserve(count);
    local_index.assign(count, -1);
    component_mark.assign(count, 0);
    rebuild_csr();
}

std::unique_ptr<CNP_Graph> CNP_Graph::clone() const {
    return std::make_unique<CNP_Graph>(*this);
}

void CNP_Graph::rebuild_csr() {
    const auto count = static_cast<std::size_t>(node_count);
    csr_offsets.assign(count + 1, 0);
    for (std::size_t v = 0; v < count; ++v) {
        csr_offsets[v + 1] = csr_offsets[v] + static_cast<int>(adj_list[v].size());
    }
    csr_neighbors.resize(static_cast<std::size_t>(csr_offsets[count]));
    for (std::size_t v = 0; v < count; ++v) {
        std::copy(adj_list[v].begin(), adj_list[v].end(),
                  csr_neighbors.begin() + csr_offsets[v]);
    }
    refresh_removed_flags();
}

void CNP_Graph::refresh_removed_flags() {
    removed_flags.assign(static_cast<std::size_t>(node_count), 0);
    for (int& mark : visit_mark) {
        if (mark == removed_mark) {
            mark = 0;
        }
    }
    for (int node : removed_nodes) {
        removed_flags[node] = 1;
        visit_mark[node] = removed_mark;
    }
}

void CNP_Graph::set_removed_flag(int node, bool removed) {
    removed_flags[node] = removed ? 1 : 0;
    visit_mark[node] = removed ? removed_mark : 0;
}

int CNP_Graph::next_visit_stamp() {
    if (visit_stamp >= largest_stamp) {
        // Old marks must not pass for new ones; removed nodes keep theirs.
        for (int& mark : visit_mark) {
            if (mark != removed_mark) {
                mark = 0;
            }
        }
        visit_stamp = 1;
    } else {
        ++visit_stamp;
    }
    return visit_stamp;
}

int CNP_Graph::next_component_stamp() {
    if (component_stamp >= largest_stamp) {
        std::fill(component_mark.begin(), component_mark.end(), 0);
        component_stamp = 1;
    } else {
        ++component_stamp;
    }
    return component_stamp;
}

// Iterative depth-first search. A node may be pushed more than once; only its
// first pop visits it, so `out` lists the nodes in the order in which they
// are first taken off the stack (the last neighbour pushed comes first).
void CNP_Graph::collect_component(int start, int stamp, std::vector<int>& out) {
    // The arrays are read through local pointers: the pushes below write
    // vector bookkeeping that could otherwise alias their data pointers and
    // force a reload on every step.
    int* const mark = visit_mark.data();
    const int* const offsets = csr_offsets.data();
    const int* const neighbors = csr_neighbors.data();
    dfs_stack.clear();
    dfs_stack.push_back(start);
    while (!dfs_stack.empty()) {
        const int v = dfs_stack.back();
        dfs_stack.pop_back();
        // A mark at or above the stamp is a node visited in this search or
        // a removed one.
        if (mark[v] >= stamp) {
            continue;
        }
        mark[v] = stamp;
        out.push_back(v);
        for (int i = offsets[v], end = offsets[v + 1]; i < end; ++i) {
            const int u = neighbors[i];
            if (mark[u] < stamp) {
                dfs_stack.push_back(u);
            }
        }
    }
}

// The objective is an int by contract; the factory refuses graphs whose pair
// count does not fit, so these sums stay in range.
void CNP_Graph::add_pairs(std::uint64_t pairs) {
    objective = static_cast<int>(static_cast<std::int64_t>(objective) +
                                 static_cast<std::int64_t>(pairs));
}

void CNP_Graph::subtract_pairs(std::uint64_t pairs) {
    objective = static_cast<int>(static_cast<std::int64_t>(objective) -
                                 static_cast<std::int64_t>(pairs));
}

std::vector<int> CNP_Graph::SpareLists::take() {
    if (lists.empty()) {
        return {};
    }
    std::vector<int> list = std::move(lists.back());
    lists.pop_back();
    held -= list.capacity();
    return list;
}

void CNP_Graph::SpareLists::give(std::vector<int>&& list, std::size_t limit) {
    if (held + list.capacity() > limit) {
        return;  // the caller's list frees its storage
    }
    list.clear();
    held += list.capacity();
    lists.push_back(std::move(list));
}

std::vector<int> CNP_Graph::take_list() {
    return spare_lists.take();
}

// The merge buffer keeps the largest storage released so far, so that
// re-insertions into big components need no new storage. Other spare
// storage is bounded by two ints per node, so a long search never hoards the
// storage of every list it has ever used. (Called only while the merge
// buffer holds nothing that is still needed.)
void CNP_Graph::release_list(std::vector<int>&& list) {
    if (list.capacity() > merge_buffer.capacity()) {
        list.swap(merge_buffer);
    }
    spare_lists.give(std::move(list), 2 * static_cast<std::size_t>(node_count));
}

void CNP_Graph::initialize_components_and_mapping() {
    for (std::size_t slot = 0; slot < components.size(); ++slot) {
        note_slot(static_cast<int>(slot));
    }
    std::fill(node_to_component.begin(), node_to_component.end(), -1);
    while (!components.empty()) {
        release_list(std::move(components.back()));
        components.pop_back();
    }
    objective = 0;

    const int stamp = next_visit_stamp();
    for (int v : nodes_set) {
        if (visit_mark[v] == stamp || removed_flags[v] != 0) {
            continue;
        }
        std::vector<int> members = take_list();
        collect_component(v, stamp, members);
        const int slot = static_cast<int>(components.size());
        for (int member : members) {
            node_to_component[member] = slot;
        }
        add_pairs(pair_count(members.size()));
        components.push_back(std::move(members));
    }
}

std::vector<int> CNP_Graph::get_component(int start) {
    const int stamp = next_visit_stamp();
    std::vector<int> members;
    collect_component(start, stamp, members);
    return members;
}

}  // namespace vizizi
