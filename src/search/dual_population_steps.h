#pragma once

// The steps of DualPopulationT that make solutions: random members,
// offspring, the exchange between the populations and the repair of a
// partial solution to a larger budget.
//
// Each works on fresh copies of the original graph, which it never changes,
// and releases them before it returns. Apart from the exchange, which adds
// to the first population, they leave the population object as it was.
// None of them draws from the parent-selection engines.

#include "search/dual_population.h"

namespace vizizi {

template <class Graph>
std::unique_ptr<Graph> DualPopulationT<Graph>::member_start(int budget, int member_seed) const {
    // The full completion removes the original graph's own budget, so the
    // first population's members have that size whatever feasible_budget is.
    return budget == feasible_budget
               ? original_graph->get_random_feasible_graph(
                     deterministic_seed(member_seed, seed_stream::member_feasible_completion))
               : original_graph->get_random_partial_graph(
                     budget,
                     deterministic_seed(member_seed, seed_stream::member_partial_completion));
}

template <class Graph>
ScoredSolution DualPopulationT<Graph>::improve_member(Graph& start, int member_seed) const {
    LocalSearchResult improved =
        chns_local_search(start, deterministic_seed(member_seed, seed_stream::member_local_search),
                          config.resolved_chns, stop_condition());
    return {std::move(improved.solution), improved.obj_value};
}

template <class Graph>
std::optional<ScoredSolution> DualPopulationT<Graph>::make_offspring(
    const ParentPair& parents, std::optional<int> target_budget, int offspring_seed) const {
    const std::unique_ptr<Graph> child =
        rsc_crossover(*original_graph, ParentSets{*parents.first, *parents.second}, config.beta,
                      target_budget, offspring_seed, config, stop_condition());
    if (!child) {
        return std::nullopt;
    }
    // The offspring seed plus 10000, wrapping around in 32 bits.
    const auto search_seed = static_cast<int>(static_cast<std::uint32_t>(offspring_seed) + 10000u);
    LocalSearchResult improved =
        chns_local_search(*child, search_seed, config.resolved_chns, stop_condition());
    return ScoredSolution{std::move(improved.solution), improved.obj_value};
}

template <class Graph>
std::optional<ExchangeReport> DualPopulationT<Graph>::exchange_populations(int generation) {
    ExchangeReport report;
    report.exchange_triggered = true;
    // The member stays in the second population; the shared set is only read.
    const std::shared_ptr<const std::unordered_set<int>> base =
        best_member(infeasible_population).solution;
    const int repair_seed = deterministic_seed(config.seed, seed_stream::exchange_repair,
                                               static_cast<std::uint64_t>(generation), 0);
    const std::optional<ScoredSolution> candidate =
        repair_to_budget(*base, feasible_budget, repair_seed);
    if (!candidate) {
        return std::nullopt;
    }
    report.first_population_candidate_obj = candidate->second;

    const int best_before = best_member(feasible_population).obj_value;
    // No test for an equal member: a duplicate joins and may leave at once.
    add_member(feasible_population, candidate->first, candidate->second, next_member_id);
    if (std::ssize(feasible_population) > config.population_size) {
        remove_worst(feasible_population);
    }
    const int best_after = best_member(feasible_population).obj_value;
    report.first_population_improved_best = best_after < best_before;
    return report;
}

template <class Graph>
std::optional<ScoredSolution> DualPopulationT<Graph>::repair_to_budget(
    const std::unordered_set<int>& base_solution, int target_budget, int repair_seed) const {
    const auto base_size = static_cast<std::int64_t>(base_solution.size());
    if (target_budget < base_size) {
        throw std::invalid_argument("base solution size exceeds target budget");
    }
    // The base's nodes leave the graph for good and its budget drops by
    // their number, so a feasible completion draws only the remainder.
    std::unique_ptr<Graph> reduced = original_graph->clone();
    reduced->get_reduced_graph_by_removed_nodes(base_solution);
    if (time_limit_reached()) {
        return std::nullopt;
    }
    std::unique_ptr<Graph> completed;
    if (target_budget == base_size) {
        // Nothing to complete: the search starts from no removed node.
    } else if (target_budget == feasible_budget) {
        completed = reduced->get_random_feasible_graph(
            deterministic_seed(repair_seed, seed_stream::repair_feasible_completion));
    } else {
        completed = reduced->get_random_partial_graph(
            target_budget - static_cast<int>(base_size),
            deterministic_seed(repair_seed, seed_stream::repair_partial_completion));
    }
    Graph& work = completed ? *completed : *reduced;
    const LocalSearchResult first =
        chns_local_search(work, deterministic_seed(repair_seed, seed_stream::repair_first_search),
                          config.resolved_chns, stop_condition());
    completed.reset();
    reduced.reset();
    if (time_limit_reached()) {
        return std::nullopt;
    }

    // On a DCNP_Graph the search may pick an id that the reduction deleted;
    // the union then holds it once and the result is below the target.
    std::unordered_set<int> united = base_solution;
    united.insert(first.solution.begin(), first.solution.end());
    const std::unique_ptr<Graph> fresh = original_graph->clone();
    fresh->update_graph_by_removed_nodes(united);
    LocalSearchResult improved =
        chns_local_search(*fresh, deterministic_seed(repair_seed, seed_stream::repair_final_search),
                          config.resolved_chns, stop_condition());
    return ScoredSolution{std::move(improved.solution), improved.obj_value};
}

}  // namespace vizizi
