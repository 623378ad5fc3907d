/*
 * Keeps, per kind of step, an estimate of what that step costs, and uses these estimates to decide
 * whether a local-search iteration is watched. note and note_unwatched raise or decay the
 * estimates, and may_run_long weighs an iteration's worst case against long_iteration.
 */
#include "search/iteration_stops.h"

#include <algorithm>

namespace vizizi {

bool StepCosts::may_run_long(int removals, bool best_possible, bool other_possible) const {
    const Duration best = estimate[index(StepKind::best_removal)];
    const Duration other = estimate[index(StepKind::other_removal)];
    const Duration insertion = estimate[index(StepKind::insertion)];
    // A negative estimate is the unmeasured marker, so any kind the iteration may take that is
    // still unmeasured counts as long. Insertion is always possible.
    if ((best_possible && best < Duration::zero()) ||
        (other_possible && other < Duration::zero()) || insertion < Duration::zero()) {
        return true;
    }
    // The dearer possible removal is assumed. For example, with best 3 ms, other 1 ms, insertion 1
    // ms and 5 removals, 5 × 4 = 20 ms, which meets 20 ms, so the iteration is watched.
    Duration removal = Duration::zero();
    if (best_possible) {
        removal = best;
    }
    if (other_possible) {
        removal = std::max(removal, other);
    }
    // In floating point: a dear step times a large batch must not overflow.
    const double step_pair =
        static_cast<double>(removal.count()) + static_cast<double>(insertion.count());
    return static_cast<double>(removals) * step_pair >= static_cast<double>(long_iteration.count());
}

void StepCosts::note(StepKind kind, Duration cost) {
    Duration& known_cost = estimate[index(kind)];
    // An estimate of 8 ms decays to 7 ms. An unmeasured (negative) estimate decays to zero, so the
    // new cost replaces it, and a negative cost clamps to zero.
    const Duration decayed =
        known_cost > Duration::zero() ? known_cost - known_cost / 8 : Duration::zero();
    known_cost = std::max(std::max(cost, Duration::zero()), decayed);
}

void StepCosts::note_unwatched(Duration cost, unsigned kinds_used) {
    if (cost < long_iteration) {
        return;
    }
    for (const StepKind kind :
         {StepKind::best_removal, StepKind::other_removal, StepKind::insertion}) {
        if ((kinds_used & bit(kind)) != 0) {
            Duration& known_cost = estimate[index(kind)];
            known_cost = std::max(known_cost, cost);
        }
    }
}

}  // namespace vizizi
