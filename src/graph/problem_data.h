#pragma once

// The input graph of both problems: a set of node ids and one neighbour set
// per id. Edges are undirected and stored at both ends; repeated edges
// collapse; a self-loop makes a node its own neighbour.
//
// The solution graphs copy both containers and take the order of every scan
// over a set from these hash sets, so the insertion orders of `add_node`,
// `add_edge` and the readers are part of the behaviour.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vizizi {

class CNP_Graph;
class DCNP_Graph;

class ProblemData {
public:
    // An empty node set and `num_nodes` empty neighbour sets. A negative
    // count fails with std::length_error from the vector.
    explicit ProblemData(int num_nodes);

    // Readers of the two file formats (graph_readers.cpp).
    static ProblemData read_from_dimacs_edge_file(const std::string& filename);
    static ProblemData read_from_adjacency_list_file(const std::string& filename);

    void add_node(int node_id);
    void add_edge(int u, int v);

    const std::unordered_set<int>& get_nodes_set() const { return nodes_set; }
    const std::vector<std::unordered_set<int>>& get_adj_list() const { return adj_list; }
    int num_nodes() const { return static_cast<int>(nodes_set.size()); }

    // Solution graph factories. Both need the node ids to be exactly
    // 0 to num_nodes() - 1.
    std::unique_ptr<CNP_Graph> create_original_graph(int budget, int seed) const;
    std::unique_ptr<DCNP_Graph> create_original_dcnp_graph(int budget, int distance,
                                                           int seed) const;

    // Whether the node ids are exactly 0 to num_nodes() - 1, the numbering a
    // solution graph can represent.
    bool has_contiguous_ids() const;

private:
    // Grows the adjacency so that `node_id` is a valid index.
    void reserve_id(int node_id);

    std::unordered_set<int> nodes_set;
    std::vector<std::unordered_set<int>> adj_list;
};

}  // namespace vizizi
