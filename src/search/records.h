#pragma once

// Result and progress records of the search engine.

#include <climits>
#include <unordered_set>

namespace vizizi {

// The best removed set one local search saw, with its objective.
struct LocalSearchResult {
    std::unordered_set<int> solution;
    int obj_value = INT_MAX;
};

// Progress of one generation of a population search.
struct IterationEvent {
    int iteration = 0;           // generation counter after the generation
    double elapsed = 0.0;        // seconds since the population was constructed
    int best_objective = INT_MAX;
    int population_size = 0;     // members of the first population
};

// Outcome of one exchange between the two populations.
struct ExchangeReport {
    bool exchange_triggered = false;
    int first_population_candidate_obj = -1;
    bool first_population_improved_best = false;
};

struct ExchangeEvent {
    int iteration = 0;
    ExchangeReport report;
};

}  // namespace vizizi
