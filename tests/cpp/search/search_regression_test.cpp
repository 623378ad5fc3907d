// Pins the outcome of complete searches for fixed seeds. Every draw, scan
// order and tie-break feeds into these values, so a change that alters any
// of them shows here even when all invariants still hold; a deliberate
// change of behaviour must update the pinned values.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/chns_local_search.h"
#include "search/dual_population.h"
#include "search/seeds.h"

namespace vizizi {
namespace {

// A sparse random graph: a random tree plus extra random edges.
ProblemData sparse_graph(int n, int extra_edges, std::uint32_t seed) {
    std::mt19937 engine(seed);
    ProblemData data(n);
    for (int v = 0; v < n; ++v) {
        data.add_node(v);
    }
    for (int v = 1; v < n; ++v) {
        data.add_edge(v, static_cast<int>(engine() % static_cast<unsigned>(v)));
    }
    for (int e = 0; e < extra_edges; ++e) {
        data.add_edge(static_cast<int>(engine() % static_cast<unsigned>(n)),
                      static_cast<int>(engine() % static_cast<unsigned>(n)));
    }
    return data;
}

// Order-independent fingerprint of a removed set.
std::uint64_t fingerprint(const std::unordered_set<int>& nodes) {
    std::uint64_t sum = 0;
    for (int node : nodes) {
        sum += splitmix64(static_cast<std::uint64_t>(node));
    }
    return sum;
}

struct Outcome {
    int objective;           // of the best solution
    std::uint64_t solution;  // fingerprint of the best solution
    long long left_behind;   // the searched graph's objective, or the sum of
                             // the first population's objectives
};

template <class Graph>
Outcome local_search(Graph& graph, int seed) {
    const LocalSearchResult result = chns_local_search(graph, seed, CHNSConfig());
    return {result.obj_value, fingerprint(result.solution), graph.get_objective_value()};
}

void expect_outcome(const Outcome& got, const Outcome& pinned) {
    EXPECT_EQ(got.objective, pinned.objective);
    EXPECT_EQ(got.solution, pinned.solution) << std::hex << got.solution;
    EXPECT_EQ(got.left_behind, pinned.left_behind);
}

TEST(SearchRegression, CnpLocalSearch) {
    const ProblemData data = sparse_graph(400, 120, 1);
    auto graph = data.create_original_graph(30, 2)->get_random_feasible_graph(3);
    expect_outcome(local_search(*graph, 4), {9243, 0x0c861b60b247b36aULL, 20522});
}

TEST(SearchRegression, DcnpLocalSearch) {
    const ProblemData data = sparse_graph(150, 40, 5);
    auto graph = data.create_original_dcnp_graph(8, 3, 6)->get_random_feasible_graph(7);
    expect_outcome(local_search(*graph, 8), {632, 0x5b0ba3698f181563ULL, 638});
}

template <class Graph>
Outcome population_search(const Graph& original, int feasible_budget, int infeasible_budget) {
    SolverConfig config;
    config.seed = 11;
    config.transfer_interval = 3;
    config.chns.random_batch_max = 10;
    DualPopulationT<Graph> population(original, feasible_budget, infeasible_budget, config);
    population.initialize();
    for (int generation = 0; generation < 7; ++generation) {
        population.advance_one_generation();
    }
    const auto [best, objective] = population.get_best_feasible_solution();
    long long objectives = 0;
    for (const auto& member : population.get_feasible_population()) {
        objectives += member.second;
    }
    return {objective, fingerprint(best), objectives};
}

TEST(SearchRegression, CnpPopulation) {
    const ProblemData data = sparse_graph(300, 90, 9);
    const auto original = data.create_original_graph(25, 10);
    expect_outcome(population_search(*original, 25, 23), {2917, 0x5762482af5a26eebULL, 17524});
}

TEST(SearchRegression, DcnpPopulation) {
    const ProblemData data = sparse_graph(120, 30, 12);
    const auto original = data.create_original_dcnp_graph(6, 2, 13);
    expect_outcome(population_search(*original, 6, 5), {283, 0x9176bdd811c8c8c7ULL, 1698});
}

}  // namespace
}  // namespace vizizi
