#include "search/chns_local_search.h"

#include <algorithm>
#include <random>
#include <unordered_set>

#include "common/draws.h"
#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "search/chns_schedule.h"

namespace vizizi {
namespace {

// Removal phase on a CNP graph: k nodes, each chosen inside a component
// picked by the graph. Returns the number of removals made (always k).
int remove_batch(CNP_Graph& graph, int k, int iteration, double theta, std::mt19937& engine) {
    for (int step = 0; step < k; ++step) {
        const int component = graph.select_component();
        const int node = theta > canonical_real(engine)
                             ? graph.find_best_node_in_component(component)
                             : graph.select_oldest_node_in_component(component);
        graph.remove_node(node);
        graph.set_node_age(node, iteration);
    }
    return k;
}

// Removal phase on a DCNP graph: at most k nodes over the whole graph; a
// choice of -1 (no node to offer) ends the phase.
int remove_batch(DCNP_Graph& graph, int k, int iteration, double theta, std::mt19937& engine) {
    int removed = 0;
    while (removed < k) {
        const int node = theta > canonical_real(engine) ? graph.find_best_node_to_remove()
                                                        : graph.random_select_node_to_remove();
        if (node == -1) {
            break;
        }
        graph.remove_node(node);
        graph.set_node_age(node, iteration);
        ++removed;
    }
    return removed;
}

// The local search reads no reach list of a DCNP graph, only its counts,
// so the graph defers its lists for the call and brings them up to date at
// the end. A CNP graph has nothing to defer.
class ReachListDeferral {
public:
    explicit ReachListDeferral(CNP_Graph&) {}
    explicit ReachListDeferral(DCNP_Graph& graph) {
        if (!graph.are_reach_lists_deferred()) {
            graph.defer_reach_lists();
            deferred = &graph;
        }
    }
    ReachListDeferral(const ReachListDeferral&) = delete;
    ReachListDeferral& operator=(const ReachListDeferral&) = delete;

    // Brings the lists up to date; what this throws reaches the caller.
    void finish() {
        if (deferred != nullptr) {
            DCNP_Graph* const graph = deferred;
            deferred = nullptr;
            graph->restore_reach_lists();
        }
    }

    // On an exception from the search. Should the lists then fail to come
    // up to date, the graph stays deferred, with its counts exact.
    ~ReachListDeferral() {
        try {
            finish();
        } catch (...) {
        }
    }

private:
    DCNP_Graph* deferred = nullptr;
};

template <class Graph>
LocalSearchResult search(Graph& graph, int seed, const CHNSConfig& config, StopCondition stop,
                         ChnsStats& stats) {
    std::mt19937 engine;
    seed_engine(engine, seed);

    LocalSearchResult best;
    best.solution = graph.get_removed_nodes();
    best.obj_value = graph.get_objective_value();

    const ChnsSchedule schedule(config, engine);
    ReachListDeferral deferral(graph);
    int iteration = 0;
    int idle_count = 0;
    while (idle_count < schedule.idle_limit()) {
        if (must_stop(stop)) {
            break;
        }
        ++iteration;
        ++stats.iterations;
        const int batch = schedule.batch_size(idle_count);
        const int present =
            graph.get_num_nodes() - static_cast<int>(graph.get_removed_nodes().size());
        const int k = std::min(batch, std::max(0, present - 1));
        if (k <= 0) {
            ++idle_count;
            continue;
        }

        const int removed = remove_batch(graph, k, iteration, config.theta, engine);
        stats.removals += removed;
        for (int step = 0; step < removed; ++step) {
            const int node = graph.find_best_node_to_add();
            if (node != -1) {
                graph.add_node(node);
                graph.set_node_age(node, iteration);
            }
        }

        const int objective = graph.get_objective_value();
        ++idle_count;
        if (objective < best.obj_value) {
            best.solution = graph.get_removed_nodes();
            best.obj_value = objective;
            idle_count = 0;
        }
    }
    deferral.finish();
    return best;
}

}  // namespace

LocalSearchResult chns_local_search(CNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop, ChnsStats& stats) {
    return search(graph, seed, config, stop, stats);
}

LocalSearchResult chns_local_search(DCNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop, ChnsStats& stats) {
    return search(graph, seed, config, stop, stats);
}

LocalSearchResult chns_local_search(CNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop) {
    ChnsStats stats;
    return search(graph, seed, config, stop, stats);
}

LocalSearchResult chns_local_search(DCNP_Graph& graph, int seed, const CHNSConfig& config,
                                    StopCondition stop) {
    ChnsStats stats;
    return search(graph, seed, config, stop, stats);
}

}  // namespace vizizi
