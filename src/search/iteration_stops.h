#pragma once

// Where the local search looks at its stop condition (the deadline, or the
// caller's poll) inside its iterations.
//
// It always looks before an iteration. Inside an iteration it looks only
// when the iteration may run long enough for a stop in its middle to
// matter: such a watched iteration sets an undo point on the graph first,
// and looks between its steps and inside the graph's best choices, so that
// a stop there puts the graph back where the iteration began, as if the
// stop had come just before it. Short iterations are spared the undo point
// and the clock.
//
// Whether an iteration may run long is judged from what each kind of step
// that it may take has cost of late (StepCosts), never from the iteration
// before it: with a batch of one, an iteration of a random removal says
// nothing of the best removal that the next one may draw. A kind of step
// that has not been measured yet counts as long, so the iterations that may
// take it are watched until it has been.

#include <array>
#include <chrono>
#include <cstddef>

#include "common/stop_condition.h"

namespace vizizi {

// The kinds of steps of an iteration: a removal by the best choice, one by
// the other choice (the oldest node of a component, or a random node), and
// a re-insertion. Each step is the choice and the move that follows it.
enum class StepKind { best_removal, other_removal, insertion };

// What each kind of step has cost of late, and whether an iteration may
// therefore run long.
class StepCosts {
public:
    using Duration = SteadyClock::duration;

    // An iteration that may last this long is watched. It lies far enough
    // below the half second within which a stop is to be noticed that a
    // step may cost many times what it cost before without a stop waiting
    // that long, and far enough above the cost of the undo point and the
    // looks that a watched iteration pays for them little.
    static constexpr Duration long_iteration = std::chrono::milliseconds(20);

    // Whether an iteration of up to `removals` removals, each of a kind
    // that the flags allow, and as many re-insertions may last
    // long_iteration or more: it does when a kind that it may take has not
    // been measured, or when `removals` of the dearer removal kind and as
    // many re-insertions would take that long.
    bool may_run_long(int removals, bool best_possible, bool other_possible) const;

    // A step of a watched iteration took `cost`. The estimate of its kind
    // becomes the larger of that and seven eighths of the former estimate:
    // the cost of a kind of step varies with the node that it moves (a
    // random removal may take a hub), and one dear step keeps its kind
    // dear for a score of cheaper ones.
    void note(StepKind kind, Duration cost);

    // An iteration that was not watched took `cost` and made steps of the
    // kinds in `kinds_used` (a set of bits, see bit()). When that was long,
    // any of those kinds may cost as much: their estimates are raised to
    // it, so that the iterations that may take them are watched again.
    void note_unwatched(Duration cost, unsigned kinds_used);

    static constexpr unsigned bit(StepKind kind) { return 1u << static_cast<unsigned>(kind); }

private:
    static constexpr std::size_t index(StepKind kind) { return static_cast<std::size_t>(kind); }
    static constexpr Duration unknown = Duration(-1);
    std::array<Duration, 3> estimate{unknown, unknown, unknown};
};

// The looks of one local-search call at its stop condition, for a graph
// that offers mark_undo_point(), undo_to_mark() and clear_undo_mark(). Used
// in this order for every iteration: due_before_iteration(); then, for an
// iteration with moves, begin_iteration(), step_done() after every step
// but the last and last_step_done() after the last, or roll_back() when a
// look asked for the stop; end_iteration() after an iteration that ran to
// its end. Without a deadline and a poll, none of them reads the clock.
template <class Graph>
class IterationStops {
public:
    // The best choice is made when theta exceeds a uniform draw from [0, 1),
    // so its kind is possible when theta > 0, and the other one unless
    // theta >= 1 (a theta that is not a number never takes the best).
    IterationStops(Graph& graph, const StopCondition& stop, double theta)
        : graph(graph),
          stop(stop),
          can_stop(stop.deadline != no_deadline || stop.poll != nullptr),
          best_possible(theta > 0.0),
          other_possible(!(theta >= 1.0)) {}
    IterationStops(const IterationStops&) = delete;
    IterationStops& operator=(const IterationStops&) = delete;
    // The undo point is forgotten however the search ends, so that the
    // graph's later moves note nothing.
    ~IterationStops() { graph.clear_undo_mark(); }

    // The look before an iteration. Its clock reading also times the
    // iteration before, if that was not watched, and starts the one that
    // follows.
    bool due_before_iteration() {
        if (!can_stop) {
            return false;
        }
        looked_at = SteadyClock::now();
        if (timing_unwatched) {
            timing_unwatched = false;
            costs.note_unwatched(looked_at - step_start, kinds_used);
        }
        return must_stop_at(stop, looked_at);
    }

    // Before the first step of an iteration that attempts `removals`
    // removals.
    void begin_iteration(int removals) {
        if (!can_stop) {
            return;
        }
        watched = costs.may_run_long(removals, best_possible, other_possible);
        step_start = looked_at;
        if (watched) {
            graph.mark_undo_point();
        } else {
            timing_unwatched = true;
            kinds_used = 0;
        }
    }

    // The stop condition that the choices of the iteration look at.
    const StopCondition& inside_choices() const { return watched ? stop : never; }

    // After a step that another one follows: in a watched iteration, notes
    // what the step cost and says whether to stop before the next.
    bool step_done(StepKind kind) {
        if (!watched) {
            kinds_used |= StepCosts::bit(kind);
            return false;
        }
        const Deadline now = SteadyClock::now();
        costs.note(kind, now - step_start);
        step_start = now;
        return must_stop_at(stop, now);
    }

    // After the last step: the look before the next iteration follows.
    void last_step_done(StepKind kind) {
        if (!watched) {
            kinds_used |= StepCosts::bit(kind);
            return;
        }
        costs.note(kind, SteadyClock::now() - step_start);
    }

    void roll_back() { graph.undo_to_mark(); }

    // After an iteration that ran to its end.
    void end_iteration() {
        if (watched) {
            watched = false;
            graph.clear_undo_mark();
        }
    }

private:
    static constexpr StopCondition never{};
    Graph& graph;
    StopCondition stop;
    bool can_stop;
    bool best_possible;
    bool other_possible;
    StepCosts costs;
    bool watched = false;
    // An iteration that is not watched is timed as a whole, by the looks
    // before it and before the next, with the kinds of its steps.
    bool timing_unwatched = false;
    unsigned kinds_used = 0;
    Deadline looked_at;
    Deadline step_start;
};

}  // namespace vizizi
