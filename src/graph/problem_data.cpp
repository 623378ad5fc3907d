#include "graph/problem_data.h"

#include <algorithm>
#include <stdexcept>

namespace vizizi {

// The count is converted to the vector's size type as the vector sees it, so
// a negative count becomes a huge size and the vector reports a length_error.
ProblemData::ProblemData(int num_nodes) {
    adj_list.resize(static_cast<std::size_t>(static_cast<long>(num_nodes)));
}

void ProblemData::reserve_id(int node_id) {
    if (static_cast<std::size_t>(node_id) >= adj_list.size()) {
        adj_list.resize(static_cast<std::size_t>(node_id) + 1);
    }
}

void ProblemData::add_node(int node_id) {
    if (node_id < 0) {
        throw std::invalid_argument("node ID must be non-negative");
    }
    reserve_id(node_id);
    nodes_set.insert(node_id);
}

void ProblemData::add_edge(int u, int v) {
    if (u < 0 || v < 0) {
        throw std::invalid_argument("node IDs must be non-negative");
    }
    reserve_id(std::max(u, v));
    adj_list[static_cast<std::size_t>(u)].insert(v);
    adj_list[static_cast<std::size_t>(v)].insert(u);
    nodes_set.insert(u);
    nodes_set.insert(v);
}

bool ProblemData::has_contiguous_ids() const {
    const auto count = static_cast<long long>(nodes_set.size());
    return std::all_of(nodes_set.begin(), nodes_set.end(),
                       [count](int id) { return id < count; });
}

}  // namespace vizizi
