#pragma once

// Copies of a solution graph for the population search's own work: each is
// completed, improved by the local search, read for its solution and
// thrown away. A DCNP graph's copy drops its reach lists, which nothing on
// that way reads: every count, choice and draw stays the same, and each new
// removed set or reduction costs batched counts instead of a search per
// list.

#include <memory>
#include <optional>

#include "graph/dcnp_graph.h"

namespace vizizi {

template <class Graph>
std::unique_ptr<Graph> working_copy(const Graph& graph) {
    return graph.clone();
}

inline std::unique_ptr<DCNP_Graph> working_copy(const DCNP_Graph& graph) {
    std::unique_ptr<DCNP_Graph> copy = graph.clone();
    copy->drop_reach_lists();
    return copy;
}

// A working copy with a random removed set: the graph's
// get_random_partial_graph(*partial_budget, seed), or its
// get_random_feasible_graph(seed) without a partial budget.
template <class Graph>
std::unique_ptr<Graph> random_working_copy(const Graph& graph, std::optional<int> partial_budget,
                                           int seed) {
    return partial_budget ? graph.get_random_partial_graph(*partial_budget, seed)
                          : graph.get_random_feasible_graph(seed);
}

// A DCNP graph drops its lists first, so that the completion only counts.
inline std::unique_ptr<DCNP_Graph> random_working_copy(const DCNP_Graph& graph,
                                                       std::optional<int> partial_budget,
                                                       int seed) {
    return random_working_copy<DCNP_Graph>(*working_copy(graph), partial_budget, seed);
}

}  // namespace vizizi
