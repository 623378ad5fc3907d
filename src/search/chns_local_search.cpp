#include "search/chns_local_search.h"

#include <algorithm>
#include <optional>
#include <random>
#include <unordered_set>

#include "common/draws.h"
#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "search/chns_schedule.h"
#include "search/iteration_stops.h"

namespace vizizi {
namespace {

// The choices of a removal or re-insertion step. A DCNP graph's best
// choices may run long, so they look at the stop condition between their
// candidates and come back empty when it holds; a CNP graph's choices only
// look at one component and always finish.
std::optional<int> choose_removal(CNP_Graph& graph, bool best, const StopCondition&) {
    const int component = graph.select_component();
    return best ? graph.find_best_node_in_component(component)
                : graph.select_oldest_node_in_component(component);
}

std::optional<int> choose_removal(DCNP_Graph& graph, bool best, const StopCondition& stop) {
    if (best) {
        return graph.find_best_node_to_remove(stop);
    }
    return graph.random_select_node_to_remove();
}

std::optional<int> choose_insertion(CNP_Graph& graph, const StopCondition&) {
    return graph.find_best_node_to_add();
}

std::optional<int> choose_insertion(DCNP_Graph& graph, const StopCondition& stop) {
    return graph.find_best_node_to_add(stop);
}

// Removal phase: at most k nodes; on a CNP graph each is chosen inside a
// component that the graph picks, and the phase always makes k removals; on
// a DCNP graph over the whole graph, and a choice of -1 (no node to offer)
// ends the phase. Returns the number of removals made, or nothing when the
// stop condition held between two steps or inside a choice.
template <class Graph>
std::optional<int> remove_batch(Graph& graph, int k, int iteration, double theta,
                                std::mt19937& engine, IterationStops<Graph>& stops) {
    int removed = 0;
    while (removed < k) {
        const bool best = theta > canonical_real(engine);
        const std::optional<int> node = choose_removal(graph, best, stops.inside_choices());
        if (!node) {
            return std::nullopt;
        }
        if (*node != -1) {
            graph.remove_node(*node);
            graph.set_node_age(*node, iteration);
            ++removed;
        }
        // The look after the last removal is the one before the first
        // re-insertion.
        if (stops.step_done(best ? StepKind::best_removal : StepKind::other_removal)) {
            return std::nullopt;
        }
        if (*node == -1) {
            break;
        }
    }
    return removed;
}

// Re-insertion phase: `steps` best re-insertions; a choice of -1 skips its
// step. Returns false when the stop condition held between two steps or
// inside a choice.
template <class Graph>
bool reinsert_batch(Graph& graph, int steps, int iteration, IterationStops<Graph>& stops) {
    for (int step = 0; step < steps; ++step) {
        const std::optional<int> node = choose_insertion(graph, stops.inside_choices());
        if (!node) {
            return false;
        }
        if (*node != -1) {
            graph.add_node(*node);
            graph.set_node_age(*node, iteration);
        }
        if (step + 1 == steps) {
            stops.last_step_done(StepKind::insertion);
        } else if (stops.step_done(StepKind::insertion)) {
            return false;
        }
    }
    return true;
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
    IterationStops<Graph> stops(graph, stop, config.theta);
    int iteration = 0;
    int idle_count = 0;
    while (idle_count < schedule.idle_limit()) {
        if (stops.due_before_iteration()) {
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

        stops.begin_iteration(k);
        const std::optional<int> removed =
            remove_batch(graph, k, iteration, config.theta, engine, stops);
        if (!removed || !reinsert_batch(graph, *removed, iteration, stops)) {
            stops.roll_back();
            break;
        }
        stops.end_iteration();
        stats.removals += *removed;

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
