#pragma once

// A stand-in solution graph for the crossover and population tests. It
// offers the operation set the search engine uses and writes every
// operation that matters for seeding into a log shared by all its copies,
// so a test can read which step ran with which seed and on which set.
//
// Nodes are 0..node_count-1; the objective is the sum of (id + 1) over the
// nodes that are neither removed nor deleted, so removing high ids pays.
// Its local search makes no move: it returns the graph's removed set and
// objective as they are.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/draws.h"
#include "common/stop_condition.h"
#include "search/records.h"
#include "search/settings.h"

namespace vizizi::testing {

struct GraphCall {
    std::string operation;          // "reduce", "update", "feasible", "partial" or "search"
    int seed = 0;                   // seed of a completion or search; 0 otherwise
    int count = 0;                  // nodes a completion draws
    std::unordered_set<int> nodes;  // set of a reduce or update; removed set a search starts from
    int batch_size = 0;             // min_batch_size of a search's settings
    Deadline deadline{};            // deadline of a search
    StopPoll* poll = nullptr;       // stop poll of a search
};

using CallLog = std::vector<GraphCall>;

class RecordingGraph {
public:
    RecordingGraph(int node_count, int budget) : budget(budget), log(std::make_shared<CallLog>()) {
        for (int node = 0; node < node_count; ++node) {
            live_nodes.push_back(node);
        }
    }

    std::unique_ptr<RecordingGraph> clone() const {
        return std::make_unique<RecordingGraph>(*this);
    }

    void get_reduced_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
        log->push_back({"reduce", 0, 0, nodes, 0, {}});
        removed_nodes.clear();
        budget -= static_cast<int>(nodes.size());
        std::erase_if(live_nodes, [&nodes](int node) { return nodes.contains(node); });
    }

    void update_graph_by_removed_nodes(const std::unordered_set<int>& nodes) {
        log->push_back({"update", 0, 0, nodes, 0, {}});
        removed_nodes = nodes;
    }

    std::unique_ptr<RecordingGraph> get_random_partial_graph(int partial_budget, int seed) const {
        log->push_back({"partial", seed, partial_budget, {}, 0, {}});
        return completed(partial_budget, seed);
    }

    std::unique_ptr<RecordingGraph> get_random_feasible_graph(int seed) const {
        log->push_back({"feasible", seed, budget, {}, 0, {}});
        return completed(budget, seed);
    }

    const std::unordered_set<int>& get_removed_nodes() const { return removed_nodes; }

    int get_objective_value() const {
        int objective = 0;
        for (int node : live_nodes) {
            if (!removed_nodes.contains(node)) {
                objective += node + 1;
            }
        }
        return objective;
    }

    int get_budget() const { return budget; }
    // The log shared with every copy of this graph.
    CallLog& calls() const { return *log; }

private:
    // A copy whose removed set is `count` live nodes drawn by a partial
    // shuffle with an engine of its own.
    std::unique_ptr<RecordingGraph> completed(int count, int seed) const {
        auto graph = clone();
        std::vector<int> ids = live_nodes;
        const int n = static_cast<int>(ids.size());
        const int k = std::min(count, n);
        std::mt19937 engine;
        seed_engine(engine, seed);
        graph->removed_nodes.clear();
        for (int l = 0; l < k; ++l) {
            std::swap(ids[l], ids[l + random_index(engine, n - l)]);
            graph->removed_nodes.insert(ids[l]);
        }
        return graph;
    }

    std::vector<int> live_nodes;
    std::unordered_set<int> removed_nodes;
    int budget;
    std::shared_ptr<CallLog> log;  // shared by every copy
};

// Found by argument-dependent lookup from the engine's templates.
inline LocalSearchResult chns_local_search(RecordingGraph& graph, int seed,
                                           const CHNSConfig& config, StopCondition stop) {
    graph.calls().push_back({"search", seed, 0, graph.get_removed_nodes(), config.min_batch_size,
                             stop.deadline, stop.poll});
    return {graph.get_removed_nodes(), graph.get_objective_value()};
}

// The (operation, seed) pairs of a log.
inline std::vector<std::pair<std::string, int>> seeded_steps(const CallLog& calls) {
    std::vector<std::pair<std::string, int>> steps;
    for (const GraphCall& call : calls) {
        steps.emplace_back(call.operation, call.seed);
    }
    return steps;
}

}  // namespace vizizi::testing
