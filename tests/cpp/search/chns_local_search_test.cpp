#include "search/chns_local_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/cnp_graph_test_support.h"
#include "graph/dcnp_graph.h"
#include "graph/dcnp_graph_test_support.h"
#include "graph/problem_data.h"
#include "support/counting_poll.h"
#include "support/slow_best_removal_poll.h"

namespace vizizi {
namespace {

using test_support::AskedState;
using test_support::CountingPoll;

// A random graph on `nodes` nodes with about `edges` edges; ids 0 .. nodes-1.
ProblemData random_graph(int nodes, int edges, unsigned seed) {
    ProblemData data(nodes);
    for (int v = 0; v < nodes; ++v) {
        data.add_node(v);
    }
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    for (int e = 0; e < edges; ++e) {
        const int u = pick(engine);
        const int v = pick(engine);
        if (u != v) {
            data.add_edge(u, v);
        }
    }
    return data;
}

ProblemData edgeless_graph(int nodes) {
    ProblemData data(nodes);
    for (int v = 0; v < nodes; ++v) {
        data.add_node(v);
    }
    return data;
}

std::unique_ptr<CNP_Graph> make_graph(const ProblemData& data, int budget, int seed, CNP_Graph*) {
    return data.create_original_graph(budget, seed);
}
std::unique_ptr<DCNP_Graph> make_graph(const ProblemData& data, int budget, int seed,
                                       DCNP_Graph*) {
    return data.create_original_dcnp_graph(budget, 2, seed);
}

template <class Graph>
class ChnsLocalSearch : public ::testing::Test {
protected:
    // A random feasible solution of a graph made from `data`.
    static std::unique_ptr<Graph> start(const ProblemData& data, int budget, int seed = 5) {
        const auto original = make_graph(data, budget, seed, static_cast<Graph*>(nullptr));
        return original->get_random_feasible_graph(seed + 1);
    }

    static CHNSConfig fixed_schedule(int batch, int idle_limit) {
        CHNSConfig config;
        config.randomize_batch_and_idle = false;
        config.min_batch_size = config.max_batch_size = batch;
        config.max_idle_steps = idle_limit;
        return config;
    }
};

using GraphTypes = ::testing::Types<CNP_Graph, DCNP_Graph>;
TYPED_TEST_SUITE(ChnsLocalSearch, GraphTypes);

TYPED_TEST(ChnsLocalSearch, KeepsTheRemovedCountAndReportsAnExactBest) {
    for (unsigned trial = 0; trial < 6; ++trial) {
        const ProblemData data = random_graph(60 + 20 * static_cast<int>(trial), 150, trial);
        const int budget = 5 + static_cast<int>(trial);
        auto graph = this->start(data, budget, static_cast<int>(trial));
        const int entry_objective = graph->get_objective_value();
        const std::size_t entry_removed = graph->get_removed_nodes().size();

        CHNSConfig config;
        config.random_batch_max = 8;
        config.random_idle_product = 300;
        const LocalSearchResult result =
            chns_local_search(*graph, static_cast<int>(trial) + 11, config);

        EXPECT_EQ(graph->get_removed_nodes().size(), entry_removed);
        EXPECT_EQ(result.solution.size(), entry_removed);
        EXPECT_LE(result.obj_value, entry_objective);
        EXPECT_LE(result.obj_value, graph->get_objective_value());

        auto check = graph->clone();
        check->update_graph_by_removed_nodes(result.solution);
        EXPECT_EQ(check->get_objective_value(), result.obj_value);
    }
}

TYPED_TEST(ChnsLocalSearch, SameStateSeedAndSettingsGiveTheSameSearch) {
    const ProblemData data = random_graph(120, 260, 42);
    const auto first = this->start(data, 12);
    auto second = first->clone();
    auto graph = first->clone();
    CHNSConfig config;
    config.random_batch_max = 6;
    const LocalSearchResult a = chns_local_search(*graph, 77, config);
    const LocalSearchResult b = chns_local_search(*second, 77, config);
    EXPECT_EQ(a.solution, b.solution);
    EXPECT_EQ(a.obj_value, b.obj_value);
    EXPECT_EQ(graph->get_removed_nodes(), second->get_removed_nodes());
    EXPECT_EQ(graph->get_objective_value(), second->get_objective_value());
}

// On a graph without edges every objective is 0, so no iteration improves:
// the search runs exactly `idle limit` iterations, each moving the batch.
TYPED_TEST(ChnsLocalSearch, FixedScheduleRunsIdleLimitIterationsOfOneBatch) {
    auto graph = this->start(edgeless_graph(40), 6);
    ChnsStats stats;
    chns_local_search(*graph, 1, this->fixed_schedule(5, 37), no_deadline, stats);
    EXPECT_EQ(stats.iterations, 37);
    EXPECT_EQ(stats.removals, 37 * 5);
}

TYPED_TEST(ChnsLocalSearch, GrowingScheduleAddsTwoEveryThresholdIdleIterations) {
    auto graph = this->start(edgeless_graph(40), 6);
    CHNSConfig config;  // 2 to 10, +2 every 100 idle iterations, limit 500
    config.randomize_batch_and_idle = false;
    ChnsStats stats;
    chns_local_search(*graph, 1, config, no_deadline, stats);
    EXPECT_EQ(stats.iterations, 500);
    EXPECT_EQ(stats.removals, 100 * (2 + 4 + 6 + 8 + 10));
}

TYPED_TEST(ChnsLocalSearch, RandomisedScheduleDrawsTheBatchFirst) {
    for (int seed : {1, 2, 3, 4}) {
        auto graph = this->start(edgeless_graph(60), 4);
        CHNSConfig config;
        config.random_batch_max = 20;
        std::mt19937 reference(static_cast<unsigned>(seed));
        const int batch = 1 + std::uniform_int_distribution<int>(0, 19)(reference);
        const int idle_limit = std::min(std::max(2000 / batch, 40), 1000);
        ChnsStats stats;
        chns_local_search(*graph, seed, config, no_deadline, stats);
        EXPECT_EQ(stats.iterations, idle_limit) << "seed " << seed;
        EXPECT_EQ(stats.removals, static_cast<long long>(idle_limit) * batch) << "seed " << seed;
    }
}

// The batch never takes the last node that is not removed.
TYPED_TEST(ChnsLocalSearch, BatchIsLimitedByTheNodesLeft) {
    auto graph = this->start(edgeless_graph(5), 2);
    ChnsStats stats;
    chns_local_search(*graph, 1, this->fixed_schedule(10, 9), no_deadline, stats);
    EXPECT_EQ(stats.iterations, 9);
    EXPECT_EQ(stats.removals, 9 * 2);
    EXPECT_EQ(graph->get_removed_nodes().size(), 2u);
}

TYPED_TEST(ChnsLocalSearch, NothingToMoveLeavesTheEntryState) {
    const ProblemData data = random_graph(4, 6, 3);
    for (int budget : {3, 4}) {  // one node left, or none
        auto graph = this->start(data, budget);
        const auto removed = graph->get_removed_nodes();
        ChnsStats stats;
        const LocalSearchResult result =
            chns_local_search(*graph, 1, this->fixed_schedule(2, 25), no_deadline, stats);
        EXPECT_EQ(stats.iterations, 25);
        EXPECT_EQ(stats.removals, 0);
        EXPECT_EQ(result.solution, removed);
        EXPECT_EQ(graph->get_removed_nodes(), removed);
    }
}

TYPED_TEST(ChnsLocalSearch, PassedDeadlineOrZeroIdleLimitRunsNoIteration) {
    const ProblemData data = random_graph(50, 120, 8);
    auto graph = this->start(data, 5);
    const auto removed = graph->get_removed_nodes();
    const int objective = graph->get_objective_value();

    ChnsStats stats;
    LocalSearchResult result =
        chns_local_search(*graph, 1, CHNSConfig(), SteadyClock::now(), stats);
    EXPECT_EQ(stats.iterations, 0);
    EXPECT_EQ(result.solution, removed);
    EXPECT_EQ(result.obj_value, objective);

    result = chns_local_search(*graph, 1, this->fixed_schedule(2, 0), no_deadline, stats);
    EXPECT_EQ(stats.iterations, 0);
    EXPECT_EQ(graph->get_removed_nodes(), removed);
    EXPECT_EQ(graph->get_objective_value(), objective);
}

// Records the graph at every question and asks for the stop from its
// `stop_at`-th question on (never when stop_at is 0). Over the first
// question and the first one after each iteration has begun it takes longer
// than an iteration may last unwatched: the step timed across that question
// looks long, so every iteration is watched inside, as long ones are.
template <class Graph>
class RecordingPoll final : public StopPoll {
public:
    RecordingPoll(const Graph& graph, const ChnsStats& stats, int stop_at)
        : graph(graph), stats(stats), stop_at(stop_at) {}
    bool stop_requested(Deadline) override {
        states.emplace_back(graph, stats);
        if (states.size() == 1 ||
            states.back().iterations_begun != states[states.size() - 2].iterations_begun) {
            std::this_thread::sleep_for(test_support::long_step);
        }
        return stop_at > 0 && static_cast<int>(states.size()) >= stop_at;
    }
    std::vector<AskedState<Graph>> states;

private:
    const Graph& graph;
    const ChnsStats& stats;
    int stop_at;
};

// The poll is asked before every iteration and, in an iteration that lasts,
// between its steps and inside a DCNP graph's best choices too; without a
// stop, the search is the one it would be without a poll. A stop at any
// question ends the search as a stop just before the iteration under way
// would have: the graph as that iteration found it, its engine included,
// and the best of the iterations done before.
TYPED_TEST(ChnsLocalSearch, AStopAtAnyQuestionRollsBackTheIterationUnderWay) {
    using Graph = TypeParam;
    const ProblemData data = random_graph(70, 180, 10);
    const CHNSConfig config = this->fixed_schedule(4, 8);

    auto plain_graph = this->start(data, 6);
    ChnsStats plain_stats;
    const LocalSearchResult plain =
        chns_local_search(*plain_graph, 4, config, no_deadline, plain_stats);

    auto polled_graph = this->start(data, 6);
    ChnsStats polled_stats;
    RecordingPoll<Graph> never(*polled_graph, polled_stats, 0);
    const LocalSearchResult polled = chns_local_search(
        *polled_graph, 4, config, StopCondition(no_deadline, &never), polled_stats);
    EXPECT_EQ(polled.solution, plain.solution);
    EXPECT_EQ(polled.obj_value, plain.obj_value);
    EXPECT_EQ(polled_graph->get_removed_nodes(), plain_graph->get_removed_nodes());
    EXPECT_EQ(polled_graph->get_engine(), plain_graph->get_engine());
    EXPECT_EQ(polled_stats.iterations, plain_stats.iterations);
    // Questions inside the iterations as well as before them.
    ASSERT_GT(static_cast<long long>(never.states.size()), plain_stats.iterations);

    // The check before iteration i + 1 is the last question asked while i
    // iterations had begun (the questions inside iteration i come before
    // it), for every iteration the search made.
    std::vector<int> at_iteration(plain_stats.iterations, -1);
    for (int q = 0; q < static_cast<int>(never.states.size()); ++q) {
        const long long begun = never.states[q].iterations_begun;
        if (begun < plain_stats.iterations) {
            at_iteration[begun] = q;
        }
    }
    for (const int q : at_iteration) {
        ASSERT_GE(q, 0);
    }

    // Every question of the first iteration, then a dozen spread over
    // the rest, and the last. Each search that they stop takes its time
    // over the question before each of its iterations.
    std::vector<int> stops;
    const int questions = static_cast<int>(never.states.size());
    const int first_iteration_end =
        at_iteration[std::min<long long>(1, plain_stats.iterations - 1)] + 1;
    const int spacing = std::max(1, (questions - first_iteration_end) / 12);
    for (int stop_at = 1; stop_at <= questions; ++stop_at) {
        if (stop_at <= first_iteration_end || (stop_at - first_iteration_end) % spacing == 0 ||
            stop_at == questions) {
            stops.push_back(stop_at);
        }
    }
    // Where the questions fall inside an iteration depends on which pass a
    // DCNP graph's best removal takes, which goes by time; the iterations
    // do not. A question asked after i iterations had begun is the check
    // before iteration i + 1 if those i had all finished (their removals
    // are counted), else one inside iteration i.
    for (const int stop_at : stops) {
        SCOPED_TRACE("stop at question " + std::to_string(stop_at));
        auto graph = this->start(data, 6);
        ChnsStats stats;
        RecordingPoll<Graph> poll(*graph, stats, stop_at);
        const LocalSearchResult result =
            chns_local_search(*graph, 4, config, StopCondition(no_deadline, &poll), stats);
        long long done = plain_stats.iterations;  // the search ended on its own
        if (static_cast<int>(poll.states.size()) == stop_at) {
            const AskedState<Graph>& asked = poll.states.back();
            const long long begun = asked.iterations_begun;
            const bool before_next =
                begun < plain_stats.iterations &&
                asked.removals_done == never.states[at_iteration[begun]].removals_done;
            done = before_next ? begun : begun - 1;
        }
        if (done == plain_stats.iterations) {
            EXPECT_EQ(graph->get_removed_nodes(), plain_graph->get_removed_nodes());
            EXPECT_EQ(graph->get_engine(), plain_graph->get_engine());
            EXPECT_EQ(result.obj_value, plain.obj_value);
            continue;
        }
        const AskedState<Graph>& expected = never.states[at_iteration[done]];
        EXPECT_EQ(
            std::vector<int>(graph->get_removed_nodes().begin(), graph->get_removed_nodes().end()),
            expected.removed);
        EXPECT_EQ(graph->get_objective_value(), expected.objective);
        EXPECT_EQ(graph->get_engine(), expected.engine);
        int best = never.states[at_iteration[0]].objective;
        for (long long i = 1; i <= done; ++i) {
            best = std::min(best, never.states[at_iteration[i]].objective);
        }
        EXPECT_EQ(result.obj_value, best);
        // The counts are exact: a fresh count gives the same objective.
        auto recounted = graph->clone();
        recounted->update_graph_by_removed_nodes(graph->get_removed_nodes());
        EXPECT_EQ(recounted->get_objective_value(), graph->get_objective_value());
    }

    // Past the deadline the poll is not asked.
    auto late_graph = this->start(data, 6);
    CountingPoll unasked(0);
    chns_local_search(*late_graph, 4, config, StopCondition(SteadyClock::now(), &unasked));
    EXPECT_EQ(unasked.questions, 0);
}

// Which iterations a search with a fixed batch of one looks at inside, and
// what a stop there does, when its best removals are long and its other
// iterations cheap (SlowBestRemovalPoll). Whether an iteration is looked at
// inside must not rest on the iteration before it: an iteration that draws
// the best removal right after a cheap one is looked at inside as well, and
// a stop at its first question there (inside the DCNP graph's best choice,
// or right after the CNP graph's) puts the graph back where it began.
TYPED_TEST(ChnsLocalSearch, ALongBestRemovalAfterCheapIterationsIsLookedAtInside) {
    using Graph = TypeParam;
    using test_support::SlowBestRemovalPoll;
    const ProblemData data = random_graph(70, 180, 10);
    CHNSConfig config = this->fixed_schedule(1, 10);
    config.theta = 0.5;
    constexpr int seed = 4;
    const std::vector<bool> best = test_support::best_removal_iterations(seed, config.theta, 400);

    auto unstopped_graph = this->start(data, 6);
    ChnsStats unstopped_stats;
    SlowBestRemovalPoll<Graph> unstopped(*unstopped_graph, unstopped_stats, best, 0);
    chns_local_search(*unstopped_graph, seed, config, StopCondition(no_deadline, &unstopped),
                      unstopped_stats);
    const long long iterations = unstopped_stats.iterations;
    ASSERT_LT(iterations, 400);
    ASSERT_EQ(unstopped_stats.removals, iterations);

    // For every iteration, the question before it and the first one inside
    // it (counted from 1; 0: none).
    std::vector<int> before(iterations + 1, 0);
    std::vector<int> first_inside(iterations + 1, 0);
    for (int q = 1; q <= static_cast<int>(unstopped.states.size()); ++q) {
        const AskedState<Graph>& asked = unstopped.states[q - 1];
        if (asked.before_iteration()) {
            if (asked.iterations_begun < iterations) {
                before[asked.iterations_begun + 1] = q;
            }
        } else if (first_inside[asked.iterations_begun] == 0) {
            first_inside[asked.iterations_begun] = q;
        }
    }

    // Once a best removal has been seen to be long, every iteration that
    // draws one is looked at inside, those after a cheap iteration too.
    std::vector<long long> after_cheap;
    long long first_best = 0;
    for (long long i = 1; i <= iterations; ++i) {
        if (!best[i]) {
            continue;
        }
        if (first_best == 0) {
            first_best = i;
            continue;
        }
        SCOPED_TRACE("iteration " + std::to_string(i));
        ASSERT_GT(first_inside[i], 0);
        if constexpr (std::is_same_v<Graph, DCNP_Graph>) {
            // Asked inside the best choice: nothing is removed yet.
            EXPECT_EQ(unstopped.states[first_inside[i] - 1].removed,
                      unstopped.states[before[i] - 1].removed);
        }
        if (!best[i - 1]) {
            after_cheap.push_back(i);
        }
    }
    ASSERT_FALSE(after_cheap.empty());

    for (const long long i : after_cheap) {
        SCOPED_TRACE("stopped inside iteration " + std::to_string(i));
        auto graph = this->start(data, 6);
        ChnsStats stats;
        SlowBestRemovalPoll<Graph> poll(*graph, stats, best, first_inside[i]);
        const LocalSearchResult result =
            chns_local_search(*graph, seed, config, StopCondition(no_deadline, &poll), stats);
        const AskedState<Graph>& began = unstopped.states[before[i] - 1];
        EXPECT_EQ(
            std::vector<int>(graph->get_removed_nodes().begin(), graph->get_removed_nodes().end()),
            began.removed);
        EXPECT_EQ(graph->get_objective_value(), began.objective);
        EXPECT_EQ(graph->get_engine(), began.engine);
        int best_seen = unstopped.states[before[1] - 1].objective;
        for (long long j = 2; j <= i; ++j) {
            best_seen = std::min(best_seen, unstopped.states[before[j] - 1].objective);
        }
        EXPECT_EQ(result.obj_value, best_seen);
        EXPECT_EQ(stats.removals, i - 1);
    }
}

bool undo_marked(const CNP_Graph& graph) {
    return CNP_GraphTestAccess::undo_marked(graph);
}
bool undo_marked(const DCNP_Graph& graph) {
    return testing::DCNP_GraphTestPeer::undo_marked(graph);
}

// Never asks for the stop; notes at every question how many iterations had
// begun and whether the graph held an undo point.
template <class Graph>
class UndoWatchingPoll final : public StopPoll {
public:
    UndoWatchingPoll(const Graph& graph, const ChnsStats& stats) : graph(graph), stats(stats) {}
    bool stop_requested(Deadline) override {
        questions.emplace_back(stats.iterations, undo_marked(graph));
        return false;
    }
    std::vector<std::pair<long long, bool>> questions;

private:
    const Graph& graph;
    const ChnsStats& stats;
};

// An iteration's undo point is forgotten once the iteration has ended: the
// moves of the iterations that follow, which are not looked at inside when
// they are short, would otherwise note every change for nothing, and a long
// search would hold more and more of them.
TYPED_TEST(ChnsLocalSearch, NoUndoPointOutlivesItsIteration) {
    using Graph = TypeParam;
    const ProblemData data = random_graph(70, 180, 10);
    auto graph = this->start(data, 6);
    ChnsStats stats;
    UndoWatchingPoll<Graph> poll(*graph, stats);
    chns_local_search(*graph, 4, this->fixed_schedule(4, 40), StopCondition(no_deadline, &poll),
                      stats);
    ASSERT_GE(stats.iterations, 40);
    // The last question asked while i iterations had begun is the check
    // before iteration i + 1 (the questions inside iteration i, when it
    // is looked at, come before it).
    for (std::size_t q = 0; q < poll.questions.size(); ++q) {
        const bool before_next = q + 1 == poll.questions.size() ||
                                 poll.questions[q + 1].first != poll.questions[q].first;
        if (before_next) {
            EXPECT_FALSE(poll.questions[q].second)
                << "before iteration " << poll.questions[q].first + 1;
        }
    }
    EXPECT_FALSE(undo_marked(*graph));
}

TYPED_TEST(ChnsLocalSearch, SettingsWithoutAScheduleLeaveTheGraphUnchanged) {
    const ProblemData data = random_graph(30, 60, 9);
    auto graph = this->start(data, 4);
    const auto removed = graph->get_removed_nodes();
    CHNSConfig empty_range;
    empty_range.random_batch_min = 5;
    empty_range.random_batch_max = 4;
    CHNSConfig zero_batch;
    zero_batch.random_batch_min = 0;
    CHNSConfig no_threshold = this->fixed_schedule(2, 10);
    no_threshold.max_batch_size = 6;
    no_threshold.batch_idle_threshold = 0;
    for (const CHNSConfig& config : {empty_range, zero_batch, no_threshold}) {
        EXPECT_THROW(chns_local_search(*graph, 1, config), std::invalid_argument);
        EXPECT_EQ(graph->get_removed_nodes(), removed);
    }
}

// The graph is left as the last iteration made it, not set back to the best.
TEST(ChnsLocalSearchCnp, LeavesTheLastIterationState) {
    const ProblemData data = random_graph(200, 420, 17);
    bool differs = false;
    for (int seed = 1; seed <= 8 && !differs; ++seed) {
        auto graph = data.create_original_graph(20, seed)->get_random_feasible_graph(seed);
        CHNSConfig config;
        config.random_idle_product = 200;
        const LocalSearchResult result = chns_local_search(*graph, seed, config);
        differs = graph->get_objective_value() != result.obj_value;
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace vizizi
