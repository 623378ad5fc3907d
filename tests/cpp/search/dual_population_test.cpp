#include "search/dual_population.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/dcnp_graph_test_support.h"
#include "graph/problem_data.h"
#include "population_test_graph.h"
#include "support/counting_poll.h"
#include "support/slow_best_removal_poll.h"

namespace vizizi {
namespace {

using test_support::CountingPoll;
using testing::CallLog;
using testing::RecordingGraph;
using testing::seeded_steps;
using NodeSet = std::unordered_set<int>;
using Population = DualPopulationT<RecordingGraph>;
using Steps = std::vector<std::pair<std::string, int>>;

int ds(int base, std::uint64_t stream, std::uint64_t iteration = 0, std::uint64_t slot = 0) {
    return deterministic_seed(base, stream, iteration, slot);
}

int crossover_sub_seed(int seed, int salt) {
    const int derived =
        static_cast<int>(splitmix64(static_cast<std::uint32_t>(seed)) & 0x7fffffffULL) ^ salt;
    return derived == 0 ? 1 : derived;
}

// The seeded steps of one offspring: the crossover's reduction, completion
// and search, the result graph's update, and the search after it.
Steps offspring_steps(int seed, bool partial) {
    return {{"reduce", 0},
            {partial ? "partial" : "feasible",
             crossover_sub_seed(seed, partial ? 0x344c2898 : 0x4c7b26fe)},
            {"search", crossover_sub_seed(seed, 0x2a395037)},
            {"update", 0},
            {"search", static_cast<int>(static_cast<std::uint32_t>(seed) + 10000u)}};
}

void append(Steps& steps, const Steps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
}

SolverConfig small_config(int population_size) {
    SolverConfig config;
    config.seed = 7;
    config.population_size = population_size;
    config.search = "CHNS5";
    return config;
}

TEST(DualPopulation, InitializeDerivesEveryMemberFromItsStream) {
    RecordingGraph graph(30, 5);
    Population population(graph, 5, 3, small_config(3));
    const ScoredSolution best = population.initialize();

    Steps expected;
    for (std::uint64_t i = 0; i < 3; ++i) {
        const int feasible_seed = ds(7, 0x1001, 0, i);
        const int infeasible_seed = ds(7, 0x1002, 0, i);
        // Both random solutions of a pair, then both searches.
        append(expected, {{"feasible", ds(feasible_seed, 0x4001)},
                          {"partial", ds(infeasible_seed, 0x4002)},
                          {"search", ds(feasible_seed, 0x4003)},
                          {"search", ds(infeasible_seed, 0x4003)}});
    }
    EXPECT_EQ(seeded_steps(graph.calls()), expected);
    for (const auto& call : graph.calls()) {
        if (call.operation == "search") {
            EXPECT_EQ(call.batch_size, 5);  // the resolved settings, "CHNS5"
            EXPECT_EQ(call.deadline, no_deadline);
        } else if (call.operation == "partial") {
            EXPECT_EQ(call.count, 3);
        }
    }

    const auto members = population.get_feasible_population();
    ASSERT_EQ(members.size(), 3u);
    std::size_t best_index = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        if (members[i].second < members[best_index].second) {
            best_index = i;
        }
    }
    EXPECT_EQ(best, members[best_index]);
    EXPECT_EQ(population.get_best_feasible_solution(), best);
}

TEST(DualPopulation, GenerationDerivesParentsOffspringAndExchangeSeeds) {
    // Few nodes, so that parents share several and their order shows.
    RecordingGraph graph(9, 5);
    SolverConfig config = small_config(4);
    config.offspring_count = 2;
    config.transfer_interval = 1;
    config.beta = 0.5;
    Population population(graph, 5, 3, config);
    population.initialize();
    const auto members = population.get_feasible_population();
    graph.calls().clear();

    population.advance_one_generation();

    Steps expected;
    append(expected, offspring_steps(ds(7, 0x2001, 1, 0), false));
    append(expected, offspring_steps(ds(7, 0x2001, 1, 1), false));
    append(expected, offspring_steps(ds(7, 0x2002, 1, 0), true));
    append(expected, offspring_steps(ds(7, 0x2002, 1, 1), true));
    const int repair_seed = ds(7, 0x3001, 1, 0);
    append(expected, {{"reduce", 0},
                      {"feasible", ds(repair_seed, 0x6001)},
                      {"search", ds(repair_seed, 0x6003)},
                      {"update", 0},
                      {"search", ds(repair_seed, 0x6004)}});
    EXPECT_EQ(seeded_steps(graph.calls()), expected);

    // The first child's parents come from the engine reseeded with the
    // 0xF001 seed; the first parent is the one the crossover scans.
    std::mt19937 parents_engine(static_cast<std::uint32_t>(ds(7, 0xF001)));
    std::uniform_int_distribution<int> pick(0, 3);
    const int first = pick(parents_engine);
    int second = pick(parents_engine);
    while (second == first) {
        second = pick(parents_engine);
    }
    const NodeSet& p1 = members[static_cast<std::size_t>(first)].first;
    const NodeSet& p2 = members[static_cast<std::size_t>(second)].first;
    std::mt19937 crossover_engine(static_cast<std::uint32_t>(ds(7, 0x2001, 1, 0)));
    NodeSet child;
    for (int node : p1) {
        if (p2.contains(node) && 0.5 > std::generate_canonical<double, 53>(crossover_engine)) {
            child.insert(node);
        }
    }
    EXPECT_EQ(graph.calls()[0].nodes, child);

    EXPECT_EQ(population.get_feasible_iteration_count(), 1);
    EXPECT_EQ(population.get_infeasible_iteration_count(), 1);
    EXPECT_EQ(population.get_feasible_population_size(), 4);
    const auto exchanges = population.drain_exchange_events();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].iteration, 1);
    EXPECT_TRUE(exchanges[0].report.exchange_triggered);
    // The stand-in search keeps its start, so the candidate is the set the
    // final search began from.
    int candidate_obj = graph.get_objective_value();
    for (int node : graph.calls().back().nodes) {
        candidate_obj -= node + 1;
    }
    EXPECT_EQ(exchanges[0].report.first_population_candidate_obj, candidate_obj);
}

TEST(DualPopulation, SelectTwoParentsDrawsTwoDistinctMembers) {
    std::uint64_t next_id = 0;
    MemberPool pool;
    for (int i = 0; i < 3; ++i) {
        add_member(pool, {i}, i, next_id);
    }
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        std::mt19937 engine(seed);
        std::mt19937 reference(seed);
        std::uniform_int_distribution<int> pick(0, 2);
        const int first = pick(reference);
        int second = pick(reference);
        while (second == first) {
            second = pick(reference);
        }
        const ParentPair parents = Population::select_two_parents(pool, engine);
        EXPECT_EQ(parents.first, pool[static_cast<std::size_t>(first)].solution);
        EXPECT_EQ(parents.second, pool[static_cast<std::size_t>(second)].solution);
        EXPECT_EQ(engine, reference);
    }

    pool.resize(1);
    std::mt19937 engine;
    try {
        Population::select_two_parents(pool, engine);
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot select two parents from a population with size < 2");
    }
    EXPECT_EQ(engine, std::mt19937{});
}

TEST(DualPopulation, RepairCompletesTheBaseToTheTarget) {
    const NodeSet base = {1, 2, 3};
    const int seed = 99;
    struct Case {
        int target;
        Steps steps;
        std::size_t removed;
    };
    const std::vector<Case> cases = {
        {5,
         {{"reduce", 0},
          {"feasible", ds(seed, 0x6001)},
          {"search", ds(seed, 0x6003)},
          {"update", 0},
          {"search", ds(seed, 0x6004)}},
         5},
        {4,
         {{"reduce", 0},
          {"partial", ds(seed, 0x6002)},
          {"search", ds(seed, 0x6003)},
          {"update", 0},
          {"search", ds(seed, 0x6004)}},
         4},
        {3,
         {{"reduce", 0}, {"search", ds(seed, 0x6003)}, {"update", 0}, {"search", ds(seed, 0x6004)}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RecordingGraph graph(30, 5);
        const Population population(graph, 5, 3, small_config(2));
        const std::optional<ScoredSolution> repaired =
            population.repair_to_budget(base, c.target, seed);
        ASSERT_TRUE(repaired);
        EXPECT_EQ(seeded_steps(graph.calls()), c.steps);
        EXPECT_EQ(graph.calls().front().nodes, base);
        EXPECT_EQ(repaired->first.size(), c.removed);
        for (int node : base) {
            EXPECT_TRUE(repaired->first.contains(node));
        }
    }

    RecordingGraph graph(30, 5);
    const Population population(graph, 5, 3, small_config(2));
    try {
        population.repair_to_budget(base, 2, seed);
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "base solution size exceeds target budget");
    }
    EXPECT_TRUE(graph.calls().empty());
}

TEST(DualPopulation, EqualBudgetsMakeBothPopulationsByTheFullCompletion) {
    RecordingGraph graph(30, 4);
    SolverConfig config = small_config(2);
    config.transfer_interval = 1;
    Population population(graph, 4, 4, config);
    population.initialize();
    // The second member's random solution comes right after the first's.
    EXPECT_EQ(graph.calls()[1].operation, "feasible");
    EXPECT_EQ(graph.calls()[1].seed, ds(ds(7, 0x1002, 0, 0), 0x4001));

    graph.calls().clear();
    population.advance_one_generation();
    // The exchange's base already has the full size: no completion.
    const Steps steps = seeded_steps(graph.calls());
    const int repair_seed = ds(7, 0x3001, 1, 0);
    const Steps exchange(steps.end() - 4, steps.end());
    EXPECT_EQ(exchange, (Steps{{"reduce", 0},
                               {"search", ds(repair_seed, 0x6003)},
                               {"update", 0},
                               {"search", ds(repair_seed, 0x6004)}}));
}

TEST(DualPopulation, FirstPopulationTakesTheGraphsOwnBudget) {
    RecordingGraph graph(40, 10);
    SolverConfig config = small_config(3);
    config.transfer_interval = 1;
    Population population(graph, 8, 6, config);
    population.initialize();
    for (int generation = 0; generation < 3; ++generation) {
        population.advance_one_generation();
    }
    ASSERT_EQ(population.drain_exchange_events().size(), 3u);
    for (const auto& [solution, objective] : population.get_feasible_population()) {
        EXPECT_EQ(solution.size(), 10u);
    }
}

TEST(DualPopulation, AfterTheDeadlineOnlyTheFirstPairIsMadeAndGenerationsOnlyCount) {
    RecordingGraph graph(30, 5);
    SolverConfig config = small_config(4);
    config.transfer_interval = 1;
    config.max_runtime = 1.0;
    const Deadline start = SteadyClock::now() - std::chrono::hours(1);
    Population population(graph, 5, 3, config, start);
    EXPECT_TRUE(population.time_limit_reached());
    EXPECT_GE(population.elapsed_seconds(), 3600.0);

    population.initialize();
    EXPECT_EQ(graph.calls().size(), 4u);
    EXPECT_EQ(graph.calls()[2].operation, "search");
    EXPECT_EQ(graph.calls()[2].deadline, start + std::chrono::seconds(1));
    EXPECT_EQ(population.get_feasible_population_size(), 1);

    graph.calls().clear();
    population.advance_one_generation();
    population.advance_one_generation();
    EXPECT_TRUE(graph.calls().empty());
    EXPECT_TRUE(population.drain_exchange_events().empty());
    const auto events = population.drain_iteration_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].iteration, 2);
    EXPECT_EQ(events[1].population_size, 1);
    EXPECT_EQ(events[1].best_objective, population.get_best_feasible_solution().second);
}

TEST(DualPopulation, PollThatNeverStopsChangesNothingAndReachesEverySearch) {
    SolverConfig config = small_config(4);
    config.offspring_count = 2;
    config.transfer_interval = 1;
    RecordingGraph plain_graph(20, 5);
    Population plain(plain_graph, 5, 3, config);
    RecordingGraph polled_graph(20, 5);
    Population polled(polled_graph, 5, 3, config);
    CountingPoll poll(0);

    EXPECT_EQ(polled.initialize(&poll), plain.initialize());
    for (int generation = 0; generation < 3; ++generation) {
        plain.advance_one_generation();
        polled.advance_one_generation(&poll);
    }
    EXPECT_EQ(seeded_steps(polled_graph.calls()), seeded_steps(plain_graph.calls()));
    EXPECT_EQ(polled.get_feasible_population(), plain.get_feasible_population());
    EXPECT_GT(poll.questions, 0);
    for (const auto& call : polled_graph.calls()) {
        if (call.operation == "search") {
            EXPECT_EQ(call.poll, &poll);
        }
    }
}

// A stop that the poll asks for ends the call where the deadline would, and
// also between the long parts of the steps, each of which counts a whole
// graph afresh: between the two members of a pair (even of the first pair,
// which the deadline never ends, since the call fails anyway), and inside a
// crossover or a repair, whose offspring or candidate is then given up.
TEST(DualPopulation, PollThatStopsEndsTheCallBetweenItsLongParts) {
    RecordingGraph graph(30, 5);
    SolverConfig config = small_config(4);
    config.transfer_interval = 1;
    Population population(graph, 5, 3, config);

    // Asked first between the random solutions of the first pair: the pair
    // ends with its first member.
    CountingPoll stop_at_once(1);
    population.initialize(&stop_at_once);
    EXPECT_EQ(graph.calls().size(), 2u);
    EXPECT_EQ(population.get_feasible_population_size(), 1);
    EXPECT_EQ(stop_at_once.questions, 1);

    // The questions of a generation (the recording graph's search asks
    // none): before the first population's offspring, after its
    // crossover's reduction and after its crossover's search; the same for
    // the second population; before the exchange, after its repair's
    // reduction and after its repair's first search. Each offspring and
    // the repair make five steps: reduction, completion, search, update and
    // search.
    struct Case {
        int stop_at;
        std::size_t steps;
        std::size_t exchanges;
    };
    const std::vector<Case> cases = {
        {1, 0, 0},  {2, 1, 0},  {3, 3, 0},  {4, 5, 0}, {5, 6, 0},
        {6, 8, 0},  {7, 10, 0}, {8, 11, 0}, {9, 13, 0}, {10, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stop at question " + std::to_string(c.stop_at));
        population.initialize();
        ASSERT_EQ(population.get_feasible_population_size(), 4);
        const auto members = population.get_feasible_population();
        graph.calls().clear();
        CountingPoll stopped(c.stop_at);
        population.advance_one_generation(&stopped);
        EXPECT_EQ(graph.calls().size(), c.steps);
        EXPECT_EQ(population.drain_exchange_events().size(), c.exchanges);
        const auto events = population.drain_iteration_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].iteration, 1);
        EXPECT_EQ(population.get_feasible_iteration_count(), 1);
        EXPECT_EQ(population.get_infeasible_iteration_count(), 1);
        if (c.steps < 5) {  // the first offspring was given up
            EXPECT_EQ(population.get_feasible_population(), members);
        }
    }

    // The poll belonged to that call only: the next one runs in full.
    CountingPoll stopped(1);
    population.advance_one_generation(&stopped);
    const int questions = stopped.questions;
    graph.calls().clear();
    EXPECT_FALSE(population.time_limit_reached());
    population.advance_one_generation();
    EXPECT_EQ(stopped.questions, questions);
    EXPECT_EQ(graph.calls().size(), 15u);
    for (const auto& call : graph.calls()) {
        EXPECT_EQ(call.poll, nullptr);
    }
}

TEST(DualPopulation, ConstructorRefusesAZeroTransferInterval) {
    RecordingGraph graph(10, 2);
    SolverConfig config;
    config.transfer_interval = 0;
    try {
        Population population(graph, 2, 1, config);
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "transfer_interval must not be 0");
    }
}

template <class Graph>
class RealPopulation : public ::testing::Test {
protected:
    static std::unique_ptr<Graph> original(const ProblemData& data, int budget) {
        if constexpr (std::is_same_v<Graph, CNP_Graph>) {
            return data.create_original_graph(budget, 5);
        } else {
            return data.create_original_dcnp_graph(budget, 2, 5);
        }
    }
};
using RealGraphTypes = ::testing::Types<CNP_Graph, DCNP_Graph>;
TYPED_TEST_SUITE(RealPopulation, RealGraphTypes);

// The same pattern inside a population: the local search of its first
// member has cheap iterations and then one that draws a long best removal,
// and a stop at the first question inside that iteration ends initialize()
// with the member that the search stopped there gives: the best of the
// iterations before, not one more.
TYPED_TEST(RealPopulation, AStopInsideALongBestRemovalAfterCheapIterationsEndsTheMember) {
    using Graph = TypeParam;
    using test_support::AskedState;
    const ProblemData data = testing::random_problem(70, 180, 10);
    const auto original = this->original(data, 6);
    SolverConfig config;
    config.seed = 3;
    config.population_size = 1;
    config.search = "CHNS1";
    config.chns.theta = 0.5;
    config.chns.max_idle_steps = 10;

    // The first member's local search, on its own: its seeds, start and
    // settings are those that initialize() derives.
    const int member_seed = ds(config.seed, seed_stream::feasible_member, 0, 0);
    const int search_seed = ds(member_seed, seed_stream::member_local_search);
    const auto start = [&] {
        return original->get_random_feasible_graph(
            ds(member_seed, seed_stream::member_feasible_completion));
    };
    const CHNSConfig search_config = resolve_chns_config(config);
    const std::vector<bool> best =
        test_support::best_removal_iterations(search_seed, config.chns.theta, 400);
    auto alone = start();
    ChnsStats stats;
    test_support::SlowBestRemovalPoll<Graph> recorded(*alone, stats, best, 0);
    chns_local_search(*alone, search_seed, search_config, StopCondition(no_deadline, &recorded),
                      stats);

    // The first question inside an iteration that draws the best removal
    // right after one that does not, once a best removal has been seen.
    int stop_at = 0;
    long long first_best = 0;
    for (int q = 1; q <= static_cast<int>(recorded.states.size()) && stop_at == 0; ++q) {
        const AskedState<Graph>& asked = recorded.states[q - 1];
        const long long i = asked.iterations_begun;
        if (asked.before_iteration() || !best[i]) {
            continue;
        }
        if (first_best == 0) {
            first_best = i;
        } else if (i > first_best && !best[i - 1]) {
            stop_at = q;
        }
    }
    ASSERT_GT(stop_at, 0) << "no question inside a best removal that follows a cheap iteration";

    auto stopped = start();
    ChnsStats stopped_stats;
    test_support::SlowBestRemovalPoll<Graph> stopping(*stopped, stopped_stats, best, stop_at);
    const LocalSearchResult expected = chns_local_search(
        *stopped, search_seed, search_config, StopCondition(no_deadline, &stopping), stopped_stats);
    ASSERT_LT(expected.obj_value, recorded.states.front().objective);

    // The population asks once more before that search, between the two
    // random solutions of the first pair.
    std::vector<int> slow_questions = recorded.slow_questions;
    for (int& q : slow_questions) {
        ++q;
    }
    DualPopulationT<Graph> population(*original, 6, 5, config);
    test_support::ReplayedSlowPoll poll(slow_questions, stop_at + 1);
    const ScoredSolution initial = population.initialize(&poll);
    EXPECT_EQ(initial.first, expected.solution);
    EXPECT_EQ(initial.second, expected.obj_value);
    EXPECT_EQ(population.get_feasible_population_size(), 1);
}

TEST(PopulationDeadline, CountsFromTheStartAndSaturates) {
    using std::chrono::nanoseconds;
    const Deadline start{nanoseconds(1'000'000'000)};
    const Deadline late{nanoseconds(std::numeric_limits<std::int64_t>::max() - 10)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Deadline start;
        double max_runtime;
        Deadline expected;
    };
    const std::vector<Case> cases = {
        {start, 0.0, no_deadline},
        {start, -2.0, no_deadline},
        {start, nan, no_deadline},
        {start, 1.5, start + nanoseconds(1'500'000'000)},
        {start, 2.5e-9, start + nanoseconds(2)},  // truncated toward zero
        {start, 1e-12, start},
        {start, 9.2e9, start + nanoseconds(9'200'000'000'000'000'000)},
        {start, 1e10, no_deadline},  // 1e19 ns is beyond the clock's range
        {start, infinity, no_deadline},
        {late, 5e-9, late + nanoseconds(5)},
        {late, 1.0, no_deadline},  // the sum would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_runtime);
        EXPECT_EQ(population_deadline(c.start, c.max_runtime), c.expected);
    }
}

}  // namespace
}  // namespace vizizi
