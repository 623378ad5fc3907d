#include "search/chns_local_search.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <unordered_set>

#include "common/draws.h"
#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "search/chns_schedule.h"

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

// The looks at the stop condition inside the iterations. An iteration is
// watched when a stop can come and the one before it lasted long enough for
// a stop in its middle to matter (the first one is always watched): it
// sets an undo point on the graph first, and looks between its steps and
// inside the choices, so that a stop there puts the graph back where the
// iteration began, as if the stop had come just before it. Short
// iterations are only looked at before they begin, which spares them the
// undo point and the clock. The undo point is forgotten as soon as its
// iteration ends, so that the moves of the iterations that follow note
// nothing, and when the search ends, however it ends.
template <class Graph>
class IterationStops {
public:
    IterationStops(Graph& graph, const StopCondition& stop)
        : graph(graph),
          stop(stop),
          can_stop(stop.deadline != no_deadline || stop.poll != nullptr) {}
    IterationStops(const IterationStops&) = delete;
    IterationStops& operator=(const IterationStops&) = delete;
    ~IterationStops() { graph.clear_undo_mark(); }

    // The look before an iteration. Its clock reading also serves
    // begin_iteration(), which follows it unless the iteration is skipped.
    bool due_before_iteration() {
        if (!can_stop) {
            return false;
        }
        looked_at = SteadyClock::now();
        return must_stop_at(stop, looked_at);
    }

    void begin_iteration() {
        if (!can_stop) {
            return;
        }
        const Deadline now = looked_at;
        watched = first_iteration || now - previous_start >= long_iteration;
        first_iteration = false;
        previous_start = now;
        if (watched) {
            graph.mark_undo_point();
        }
    }

    // Whether to stop between two steps of the iteration.
    bool due() const { return watched && must_stop(stop); }

    // The stop condition that the choices of the iteration look at.
    const StopCondition& inside_choices() const { return watched ? stop : never; }

    void roll_back() { graph.undo_to_mark(); }

    // After an iteration that ran to its end.
    void end_iteration() {
        if (watched) {
            graph.clear_undo_mark();
        }
    }

private:
    static constexpr auto long_iteration = std::chrono::milliseconds(1);
    static constexpr StopCondition never{};
    Graph& graph;
    StopCondition stop;
    bool can_stop;
    bool watched = false;
    bool first_iteration = true;
    Deadline previous_start;
    Deadline looked_at;
};

// Removal phase: at most k nodes; on a CNP graph each is chosen inside a
// component that the graph picks, and the phase always makes k removals; on
// a DCNP graph over the whole graph, and a choice of -1 (no node to offer)
// ends the phase. Returns the number of removals made, or nothing when the
// stop condition held between two removals or inside a choice.
template <class Graph>
std::optional<int> remove_batch(Graph& graph, int k, int iteration, double theta,
                                std::mt19937& engine, IterationStops<Graph>& stop) {
    int removed = 0;
    while (removed < k) {
        if (removed > 0 && stop.due()) {
            return std::nullopt;
        }
        const std::optional<int> node =
            choose_removal(graph, theta > canonical_real(engine), stop.inside_choices());
        if (!node) {
            return std::nullopt;
        }
        if (*node == -1) {
            break;
        }
        graph.remove_node(*node);
        graph.set_node_age(*node, iteration);
        ++removed;
    }
    return removed;
}

// Re-insertion phase: `steps` best re-insertions; a choice of -1 skips its
// step. Returns false when the stop condition held before a step or inside
// a choice.
template <class Graph>
bool reinsert_batch(Graph& graph, int steps, int iteration, IterationStops<Graph>& stop) {
    for (int step = 0; step < steps; ++step) {
        if (stop.due()) {
            return false;
        }
        const std::optional<int> node = choose_insertion(graph, stop.inside_choices());
        if (!node) {
            return false;
        }
        if (*node != -1) {
            graph.add_node(*node);
            graph.set_node_age(*node, iteration);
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
    IterationStops<Graph> stops(graph, stop);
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

        stops.begin_iteration();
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
