#pragma once

// The component-based local search (CHNS). It improves a solution graph in
// place: every iteration removes a batch of nodes and then puts as many back,
// so the number of removed nodes never changes; the best removed set seen is
// remembered and returned. It stops after `idle limit` iterations in a row
// without a strict improvement, or when the stop condition holds (the
// deadline has passed, or the caller's poll asked for a stop). That is
// checked before every iteration and, in an iteration that may run long by
// what its kinds of steps have cost of late, between its steps and inside a
// DCNP graph's best choices (iteration_stops.h); a stop in the middle of an
// iteration puts the graph back where the iteration began, as a stop just
// before it would have left it. Without a stop the search is the same
// whether or not the condition is checked.
//
// On a CNP_Graph the nodes to remove are chosen inside a connected component
// (best node by articulation analysis, or the oldest node); on a DCNP_Graph
// over the whole graph (best removal, or a random one). Everything else is
// shared.

#include "common/stop_condition.h"
#include "search/records.h"
#include "search/settings.h"

namespace vizizi {

class CNP_Graph;
class DCNP_Graph;

// What one call did, for tests and benchmarks.
struct ChnsStats {
    long long iterations = 0;  // iterations started, idle ones without moves included
    long long removals = 0;    // nodes removed over all iterations
};

// Both throw std::invalid_argument for settings that give no schedule
// (see ChnsSchedule) before touching the graph, and pass on what a graph
// operation throws.
LocalSearchResult chns_local_search(CNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop = no_deadline);
LocalSearchResult chns_local_search(DCNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop = no_deadline);

// The same searches, reporting what they did in `stats`.
LocalSearchResult chns_local_search(CNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop, ChnsStats& stats);
LocalSearchResult chns_local_search(DCNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop, ChnsStats& stats);

}  // namespace vizizi
