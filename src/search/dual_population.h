#pragma once

// The two-population memetic search engine, one class template over the
// solution graph type (CNP_Graph or DCNP_Graph).
//
// The first (feasible) population holds solutions that remove the full
// budget; the second (infeasible) one holds partial solutions that remove
// `infeasible_budget` nodes. Each generation adds offspring made by the RSC
// crossover and the local search to both, trims each back to
// `population_size` by the pool's survival score, and every
// `transfer_interval` generations completes the best partial solution to the
// full budget and offers it to the first population.
//
// Every seed is derived from `config.seed` with `deterministic_seed` and a
// stream per purpose (search/seeds.h); the parent-selection engines are the
// only engines the object keeps. Without a time limit a run is therefore
// reproducible from its settings and its original graph.
//
// Guarantees between calls, after a successful initialize(): each
// population holds 1 to population_size members, and the two generation
// counters are equal. The start time and the deadline are fixed at
// construction; initialize() renews neither.
//
// Both look at the deadline before each pair of initial members but the
// first, before each offspring and before each exchange, and between the
// long parts of these steps (dual_population_steps.h); every local search
// looks at it as well. An offspring or exchange candidate that is half made
// when the deadline has passed is given up, and a pair of initial members
// ends with its first member, except the first pair, which is always made.
//
// initialize() and advance_one_generation() accept a StopPoll for the
// length of the call: it is asked wherever the deadline is checked, and once
// it asks for a stop the call ends as if the deadline had passed at that
// moment, except that initialize() does not finish its first pair then:
// the caller is to make it again (the Python binding raises
// KeyboardInterrupt). The guarantees above hold after every call that the
// poll did not stop.

#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/draws.h"
#include "common/stop_condition.h"
#include "search/chns_local_search.h"
#include "search/population_member.h"
#include "search/population_pool.h"
#include "search/records.h"
#include "search/rsc_crossover.h"
#include "search/seeds.h"
#include "search/settings.h"

namespace vizizi {

// A removed-node set with its objective.
using ScoredSolution = std::pair<std::unordered_set<int>, int>;

// The solution sets of two chosen parents, first parent first; shared with
// the pool, so choosing parents copies no set.
using ParentPair = std::pair<std::shared_ptr<const std::unordered_set<int>>,
                             std::shared_ptr<const std::unordered_set<int>>>;

// The deadline of a run that starts at `start` and may last `max_runtime`
// seconds, truncated to whole nanoseconds. A limit that is not above zero
// (NaN included) means no deadline. A limit that lies beyond the clock's
// range saturates to no deadline as well: the clock can never reach it.
inline Deadline population_deadline(Deadline start, double max_runtime) {
    static_assert(std::is_same_v<SteadyClock::duration, std::chrono::nanoseconds>);
    using Ticks = std::chrono::nanoseconds::rep;
    if (!(max_runtime > 0.0)) {
        return no_deadline;
    }
    const double nanoseconds = max_runtime * 1e9;
    constexpr double tick_limit = 9223372036854775808.0;  // 2^63
    if (!(nanoseconds < tick_limit)) {
        return no_deadline;
    }
    const auto ticks = static_cast<Ticks>(nanoseconds);
    if (start.time_since_epoch().count() > std::numeric_limits<Ticks>::max() - ticks) {
        return no_deadline;
    }
    return start + std::chrono::nanoseconds(ticks);
}

template <class Graph>
class DualPopulationT {
public:
    // Keeps the address of `original_graph`, which must outlive the
    // population and stay unchanged. Resolves the local-search strategy
    // (passing on its errors) and fixes the deadline from
    // `config.max_runtime`, counted from `start_time`. Throws
    // std::invalid_argument for a transfer_interval of 0.
    DualPopulationT(const Graph& original_graph, int feasible_budget, int infeasible_budget,
                    SolverConfig config, Deadline start_time = SteadyClock::now());

    // Restarts the search: empties both populations and queues, resets ids
    // and counters, reseeds the parent-selection engines, and makes
    // population_size improved random members per population (after the
    // deadline it stops, but never before the first pair). Returns the best
    // member of the first population. Throws std::runtime_error
    // "Population is empty" when population_size is 0 or less.
    ScoredSolution initialize(StopPoll* poll = nullptr);

    // One generation of both populations, the exchange in every
    // transfer_interval-th generation while time remains, and one
    // IterationEvent (after that generation's ExchangeEvent). After the
    // deadline it only counts the generation and records it.
    void advance_one_generation(StopPoll* poll = nullptr);

    // The queued records, oldest first; each queue is left empty.
    std::vector<IterationEvent> drain_iteration_events();
    std::vector<ExchangeEvent> drain_exchange_events();

    ScoredSolution get_best_feasible_solution() const;
    std::vector<ScoredSolution> get_feasible_population() const;
    int get_feasible_population_size() const;
    int get_feasible_iteration_count() const { return feasible_iteration_count; }
    int get_infeasible_iteration_count() const { return infeasible_iteration_count; }
    const Graph& get_original_graph() const { return *original_graph; }

    double elapsed_seconds() const;
    // The deadline has passed, or the poll of the running call asked for a
    // stop.
    bool time_limit_reached() const;

    // The steps of a generation, public so that each can be driven on its
    // own; advance_one_generation and initialize are the ordinary entries.

    // Progress record of a generation: the clock is read here.
    IterationEvent make_iteration_event(int iteration) const;
    // Adds offspring_count children to one population (false: the first,
    // true: the second), trimming after each; stops at the deadline.
    void evolve_population(bool infeasible, int generation, std::mt19937& rng);
    // Two distinct members drawn uniformly; the engine is advanced here only.
    static ParentPair select_two_parents(const MemberPool& population, std::mt19937& rng);

    // The steps that make solutions (dual_population_steps.h). A stop
    // (the deadline, or the running call's poll) is looked at between their
    // long parts too, each of which counts a whole graph afresh: the
    // offspring, and the candidate of an exchange, are given up when it
    // comes before their solution is whole, so that a stop waits for one
    // such count at most.

    // A new member: a random solution of `budget` nodes (the graph's full
    // completion when budget is feasible_budget), then improved by the
    // local search. initialize() makes both random solutions of a pair
    // before it improves either.
    std::unique_ptr<Graph> member_start(int budget, int member_seed) const;
    ScoredSolution improve_member(Graph& start, int member_seed) const;
    // The crossover of two parents, improved once more by the local search;
    // nothing when the crossover was given up.
    std::optional<ScoredSolution> make_offspring(const ParentPair& parents,
                                                 std::optional<int> target_budget,
                                                 int offspring_seed) const;
    // Completes a copy of the second population's best member to
    // feasible_budget and offers it to the first population; nothing, and
    // no offer, when the repair was given up.
    std::optional<ExchangeReport> exchange_populations(int generation);
    // Keeps `base_solution` removed and completes it to `target_budget`
    // nodes, then improves the whole; nothing when a stop came before the
    // whole was made. Throws std::invalid_argument when the base is larger
    // than the target.
    std::optional<ScoredSolution> repair_to_budget(const std::unordered_set<int>& base_solution,
                                                   int target_budget, int repair_seed) const;

private:
    const Graph* original_graph;  // not owned
    int feasible_budget;
    int infeasible_budget;
    SolverConfig config;  // own copy; resolved_chns drives every local search
    MemberPool feasible_population;
    MemberPool infeasible_population;
    std::vector<IterationEvent> iteration_events;
    std::vector<ExchangeEvent> exchange_events;
    std::mt19937 feasible_rng;    // parents of the first population only
    std::mt19937 infeasible_rng;  // parents of the second population only
    std::uint64_t next_member_id = 0;
    int feasible_iteration_count = 0;
    int infeasible_iteration_count = 0;
    Deadline start_time;
    Deadline deadline;
    StopPoll* poll = nullptr;  // the running call's, if it has one; not owned

    // Installs a call's poll for the length of that call.
    class PollScope {
    public:
        PollScope(StopPoll*& slot, StopPoll* poll) : slot(slot) { slot = poll; }
        PollScope(const PollScope&) = delete;
        PollScope& operator=(const PollScope&) = delete;
        ~PollScope() { slot = nullptr; }

    private:
        StopPoll*& slot;
    };

    StopCondition stop_condition() const { return {deadline, poll}; }
    // Whether the running call's poll asked for a stop, whatever the
    // deadline.
    bool stop_requested_by_poll() const {
        return poll != nullptr && poll->stop_requested(SteadyClock::now());
    }
};

template <class Graph>
DualPopulationT<Graph>::DualPopulationT(const Graph& original_graph, int feasible_budget,
                                        int infeasible_budget, SolverConfig config,
                                        Deadline start_time)
    : original_graph(&original_graph),
      feasible_budget(feasible_budget),
      infeasible_budget(infeasible_budget),
      config(std::move(config)),
      start_time(start_time) {
    this->config.resolved_chns = resolve_chns_config(this->config);
    // The exchange test divides by the interval.
    if (this->config.transfer_interval == 0) {
        throw std::invalid_argument("transfer_interval must not be 0");
    }
    deadline = population_deadline(start_time, this->config.max_runtime);
}

template <class Graph>
ScoredSolution DualPopulationT<Graph>::initialize(StopPoll* call_poll) {
    const PollScope scope(poll, call_poll);
    feasible_population.clear();
    infeasible_population.clear();
    next_member_id = 0;
    feasible_iteration_count = 0;
    infeasible_iteration_count = 0;
    seed_engine(feasible_rng, deterministic_seed(config.seed, seed_stream::feasible_parents));
    seed_engine(infeasible_rng, deterministic_seed(config.seed, seed_stream::infeasible_parents));
    iteration_events.clear();
    exchange_events.clear();

    for (int i = 0; i < config.population_size; ++i) {
        if (i > 0 && time_limit_reached()) {
            break;
        }
        const auto slot = static_cast<std::uint64_t>(i);
        const int feasible_seed =
            deterministic_seed(config.seed, seed_stream::feasible_member, 0, slot);
        const int infeasible_seed =
            deterministic_seed(config.seed, seed_stream::infeasible_member, 0, slot);
        // Both random solutions of a pair, each counted afresh, come before
        // both searches, so that a stop in the first search waits for no
        // count. A stop between the two counts ends the pair after its
        // first member. The deadline never ends the first pair, which the
        // populations need; a stop that the poll asked for does, since the
        // call then fails anyway.
        const std::unique_ptr<Graph> feasible_start = member_start(feasible_budget, feasible_seed);
        const bool whole_pair = i > 0 ? !time_limit_reached() : !stop_requested_by_poll();
        const std::unique_ptr<Graph> infeasible_start =
            whole_pair ? member_start(infeasible_budget, infeasible_seed) : nullptr;
        const ScoredSolution feasible = improve_member(*feasible_start, feasible_seed);
        add_member(feasible_population, feasible.first, feasible.second, next_member_id);
        if (!infeasible_start) {
            break;
        }
        const ScoredSolution infeasible = improve_member(*infeasible_start, infeasible_seed);
        add_member(infeasible_population, infeasible.first, infeasible.second, next_member_id);
    }
    return get_best_feasible_solution();
}

template <class Graph>
void DualPopulationT<Graph>::advance_one_generation(StopPoll* call_poll) {
    const PollScope scope(poll, call_poll);
    const int generation = feasible_iteration_count + 1;
    const int infeasible_generation = infeasible_iteration_count + 1;
    evolve_population(false, generation, feasible_rng);
    evolve_population(true, infeasible_generation, infeasible_rng);
    feasible_iteration_count = generation;
    infeasible_iteration_count = infeasible_generation;

    // A negative interval acts as its absolute value; 0 is refused at
    // construction.
    if (generation % config.transfer_interval == 0 && !time_limit_reached()) {
        if (const std::optional<ExchangeReport> report = exchange_populations(generation)) {
            exchange_events.push_back(ExchangeEvent{generation, *report});
        }
    }
    iteration_events.push_back(make_iteration_event(generation));
}

template <class Graph>
std::vector<IterationEvent> DualPopulationT<Graph>::drain_iteration_events() {
    return std::exchange(iteration_events, {});
}

template <class Graph>
std::vector<ExchangeEvent> DualPopulationT<Graph>::drain_exchange_events() {
    return std::exchange(exchange_events, {});
}

template <class Graph>
ScoredSolution DualPopulationT<Graph>::get_best_feasible_solution() const {
    const PopulationMember& best = best_member(feasible_population);
    return {*best.solution, best.obj_value};
}

template <class Graph>
std::vector<ScoredSolution> DualPopulationT<Graph>::get_feasible_population() const {
    std::vector<ScoredSolution> members;
    members.reserve(feasible_population.size());
    for (const PopulationMember& member : feasible_population) {
        members.emplace_back(*member.solution, member.obj_value);
    }
    return members;
}

template <class Graph>
int DualPopulationT<Graph>::get_feasible_population_size() const {
    return static_cast<int>(feasible_population.size());
}

template <class Graph>
double DualPopulationT<Graph>::elapsed_seconds() const {
    const std::chrono::nanoseconds elapsed = SteadyClock::now() - start_time;
    return static_cast<double>(elapsed.count()) / 1e9;
}

template <class Graph>
bool DualPopulationT<Graph>::time_limit_reached() const {
    return must_stop(stop_condition());
}

template <class Graph>
IterationEvent DualPopulationT<Graph>::make_iteration_event(int iteration) const {
    IterationEvent event;
    event.iteration = iteration;
    event.elapsed = elapsed_seconds();
    event.best_objective = best_member(feasible_population).obj_value;
    event.population_size = get_feasible_population_size();
    return event;
}

template <class Graph>
void DualPopulationT<Graph>::evolve_population(bool infeasible, int generation, std::mt19937& rng) {
    MemberPool& population = infeasible ? infeasible_population : feasible_population;
    const std::optional<int> target_budget =
        infeasible ? std::optional<int>(infeasible_budget) : std::nullopt;
    const std::uint64_t stream =
        infeasible ? seed_stream::infeasible_offspring : seed_stream::feasible_offspring;

    for (int c = 0; c < config.offspring_count; ++c) {
        if (time_limit_reached()) {
            return;
        }
        const ParentPair parents = select_two_parents(population, rng);
        const int offspring_seed =
            deterministic_seed(config.seed, stream, static_cast<std::uint64_t>(generation),
                               static_cast<std::uint64_t>(c));
        const std::optional<ScoredSolution> child =
            make_offspring(parents, target_budget, offspring_seed);
        if (!child) {
            return;
        }
        // Later offspring of this generation may descend from this one, and
        // it may be the member that leaves at once.
        add_member(population, child->first, child->second, next_member_id);
        if (std::ssize(population) > config.population_size) {
            remove_worst(population);
        }
    }
}

template <class Graph>
ParentPair DualPopulationT<Graph>::select_two_parents(const MemberPool& population,
                                                      std::mt19937& rng) {
    if (population.size() < 2) {
        throw std::runtime_error("Cannot select two parents from a population with size < 2");
    }
    const int size = static_cast<int>(population.size());
    const int first = random_index(rng, size);
    int second = random_index(rng, size);
    while (second == first) {
        second = random_index(rng, size);
    }
    return {population[static_cast<std::size_t>(first)].solution,
            population[static_cast<std::size_t>(second)].solution};
}

}  // namespace vizizi

#include "search/dual_population_steps.h"

namespace vizizi {

// Instantiated in dual_population.cpp.
extern template class DualPopulationT<CNP_Graph>;
extern template class DualPopulationT<DCNP_Graph>;

}  // namespace vizizi
