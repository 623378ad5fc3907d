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

template <class Graph>
LocalSearchResult search(Graph& graph, int seed, const CHNSConfig& config, StopCondition stop,
                         ChnsStats& stats) {
    std::mt19937 engine;
    seed_engine(engine, seed);

    LocalSearchResult best;
    best.solution = graph.get_removed_nodes();
    best.obj_value = graph.get_objective_value();

    const ChnsSchedule schedule(config, engine);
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
