#pragma once

// RSC crossover (reduce, solve, combine). The child keeps, each with
// probability beta, the nodes that both parents remove; those nodes are
// deleted from a copy of the original graph, the rest of the budget (or of a
// target size) is drawn at random on that reduced graph and improved by the
// local search, and the result is a fresh copy of the original graph that
// removes the kept nodes together with the search's best solution.
//
// Written once for both solution graph types. Every graph made here descends
// from a clone of the original graph, so the local search starts from the
// original graph's own engine state in every call.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "common/draws.h"
#include "common/stop_condition.h"
#include "search/chns_local_search.h"
#include "search/records.h"
#include "search/seeds.h"
#include "search/settings.h"

namespace vizizi {

// The removed sets of two parents. The first parent is scanned in its
// iteration order; the second is only asked whether it holds a node.
using ParentSets = std::pair<const std::unordered_set<int>&, const std::unordered_set<int>&>;

// Seeds of the crossover's random completions and local search, derived
// from the crossover seed so that they do not depend on its own draws.
struct CrossoverSeeds {
    int feasible_completion;
    int partial_completion;
    int local_search;

    static CrossoverSeeds from(int seed) {
        const std::uint64_t mixed = splitmix64(static_cast<std::uint32_t>(seed));
        const auto low_bits = static_cast<int>(mixed & 0x7fffffffULL);
        const auto salted = [low_bits](int salt) {
            const int derived = low_bits ^ salt;
            return derived == 0 ? 1 : derived;
        };
        return {salted(0x4c7b26fe), salted(0x344c2898), salted(0x2a395037)};
    }
};

// Returns a new copy of `original_graph` that removes the child, or nothing
// when it was given up. Without a target the child is completed to the
// original graph's budget; with one, to `target_budget` removed nodes, of
// which at most target_budget - 1 are inherited (at least one is always
// drawn anew).
//
// `stop` is handed to the local search unchanged, and looked at after the
// reduction and after the search, each of which follows a count of a whole
// graph: when it holds there, the crossover is given up and returns
// nothing. Throws std::invalid_argument unless 0 <= beta <= 1, before any
// draw; the exceptions of the graph operations and the local search pass
// through.
template <class Graph>
std::unique_ptr<Graph> rsc_crossover(const Graph& original_graph, ParentSets parents, double beta,
                                     std::optional<int> target_budget, int seed,
                                     const SolverConfig& config, StopCondition stop) {
    if (!(beta >= 0.0 && beta <= 1.0)) {
        throw std::invalid_argument("beta for RSC crossover must be in [0, 1]");
    }
    std::mt19937 engine;
    seed_engine(engine, seed);

    const std::unordered_set<int>& first = parents.first;
    const std::unordered_set<int>& second = parents.second;
    const std::size_t common_room = std::min(first.size(), second.size());
    std::unordered_set<int> child;
    child.reserve(common_room);
    const std::size_t limit =
        target_budget ? static_cast<std::size_t>(std::max(*target_budget, 1) - 1) : common_room;
    for (int node : first) {
        if (child.size() >= limit) {
            break;
        }
        // A common node always costs a draw, kept or not.
        if (second.contains(node) && beta > canonical_real(engine)) {
            child.insert(node);
        }
    }

    std::unique_ptr<Graph> reduced = original_graph.clone();
    reduced->get_reduced_graph_by_removed_nodes(child);
    if (must_stop(stop)) {
        return nullptr;
    }

    // The reduction lowered the budget by the child's size, so the feasible
    // completion draws only what is left of it.
    const CrossoverSeeds seeds = CrossoverSeeds::from(seed);
    std::unique_ptr<Graph> completed;
    if (!target_budget) {
        completed = reduced->get_random_feasible_graph(seeds.feasible_completion);
    } else if (const int missing = *target_budget - static_cast<int>(child.size()); missing >= 1) {
        completed = reduced->get_random_partial_graph(missing, seeds.partial_completion);
    }
    Graph& improved = completed ? *completed : *reduced;
    const LocalSearchResult search =
        chns_local_search(improved, seeds.local_search, config.resolved_chns, stop);
    completed.reset();
    reduced.reset();
    if (must_stop(stop)) {
        return nullptr;
    }

    std::unordered_set<int> removed = child;
    for (int node : search.solution) {
        removed.insert(node);
    }
    std::unique_ptr<Graph> result = original_graph.clone();
    result->update_graph_by_removed_nodes(removed);
    return result;
}

}  // namespace vizizi
