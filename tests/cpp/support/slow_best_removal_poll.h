#pragma once

// Stop polls for tests of where a local search with a fixed batch of one
// looks at its stop condition: the iterations that draw the best removal
// are made to look long and the others stay cheap, so that cheap
// iterations come before long ones.

#include <chrono>
#include <cstddef>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "common/draws.h"
#include "common/stop_condition.h"
#include "search/chns_local_search.h"
#include "search/iteration_stops.h"

namespace vizizi::test_support {

// Whether iteration i (from 1 to `iterations`) of a search seeded with
// `seed` draws the best removal: with a fixed batch of one, the search
// engine's only draw in an iteration is the uniform real compared with
// theta before its removal. Entry 0 is unused.
inline std::vector<bool> best_removal_iterations(int seed, double theta, int iterations) {
    std::mt19937 engine;
    seed_engine(engine, seed);
    std::vector<bool> best(static_cast<std::size_t>(iterations) + 1, false);
    for (int i = 1; i <= iterations; ++i) {
        best[i] = theta > canonical_real(engine);
    }
    return best;
}

// Longer than an iteration may last without being looked at inside.
inline constexpr auto long_step = StepCosts::long_iteration + std::chrono::milliseconds(5);

// The graph and the search where a question is asked: the removed set in
// its own order, the objective and the graph's engine, how many iterations
// had begun and how many removals the finished ones made.
template <class Graph>
struct AskedState {
    std::vector<int> removed;
    int objective = 0;
    std::mt19937 engine;
    long long iterations_begun = 0;
    long long removals_done = 0;

    AskedState(const Graph& graph, const ChnsStats& stats)
        : removed(graph.get_removed_nodes().begin(), graph.get_removed_nodes().end()),
          objective(graph.get_objective_value()),
          engine(graph.get_engine()),
          iterations_begun(stats.iterations),
          removals_done(stats.removals) {}

    // With one removal an iteration, every iteration begun has ended: the
    // question is the one before the next iteration.
    bool before_iteration() const { return removals_done == iterations_begun; }
};

// Records the state at every question of a search with a fixed batch of
// one, and takes long_step over the question before every iteration that
// draws the best removal (`best`, from best_removal_iterations): a step is
// timed from the clock reading of the question before it, so each best
// removal looks long, the rest cheap. Asks for the stop from its
// `stop_at`-th question on (never when 0).
template <class Graph>
class SlowBestRemovalPoll final : public StopPoll {
public:
    SlowBestRemovalPoll(const Graph& graph, const ChnsStats& stats, std::vector<bool> best,
                        int stop_at)
        : graph(graph), stats(stats), best(std::move(best)), stop_at(stop_at) {}

    bool stop_requested(Deadline) override {
        states.emplace_back(graph, stats);
        const AskedState<Graph>& asked = states.back();
        const auto next = static_cast<std::size_t>(asked.iterations_begun + 1);
        if (asked.before_iteration() && next < best.size() && best[next]) {
            slow_questions.push_back(static_cast<int>(states.size()));
            std::this_thread::sleep_for(long_step);
        }
        return stop_at > 0 && static_cast<int>(states.size()) >= stop_at;
    }

    std::vector<AskedState<Graph>> states;
    // The questions (counted from 1) that took long_step.
    std::vector<int> slow_questions;

private:
    const Graph& graph;
    const ChnsStats& stats;
    std::vector<bool> best;
    int stop_at;
};

// Takes long_step over the given questions (counted from 1) and asks for
// the stop from its `stop_at`-th question on: replays the questions of a
// SlowBestRemovalPoll where the search's state cannot be seen.
class ReplayedSlowPoll final : public StopPoll {
public:
    ReplayedSlowPoll(std::vector<int> slow_questions, int stop_at)
        : slow_questions(std::move(slow_questions)), stop_at(stop_at) {}

    bool stop_requested(Deadline) override {
        ++questions;
        for (const int slow : slow_questions) {
            if (slow == questions) {
                std::this_thread::sleep_for(long_step);
            }
        }
        return questions >= stop_at;
    }

    int questions = 0;

private:
    std::vector<int> slow_questions;
    int stop_at;
};

}  // namespace vizizi::test_support
