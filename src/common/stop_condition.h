#pragma once

// Time points of the monotonic clock bound the long-running steps; the
// largest representable time point means that there is no deadline.
//
// The search engine checks them before each step, and the graph model's
// longer choices check them between candidates, so they live below both.
//
// A caller outside the search may also ask a running search to stop early
// (the Python binding does so when the user presses Ctrl-C): it passes a
// StopPoll along with the deadline, and the search asks it wherever it checks
// the deadline. A stop asked for this way ends the search exactly as a
// deadline passing at that moment would.

#include <chrono>

namespace vizizi {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

inline constexpr Deadline no_deadline = Deadline::max();

inline bool time_is_up(Deadline deadline) {
    return deadline != no_deadline && SteadyClock::now() >= deadline;
}

// Asked, with the current time, whether the search should stop now. Once it
// has answered true it must keep answering true until the search returns, so
// that every level of the search winds down as after its deadline. It is
// asked from the thread that runs the search.
class StopPoll {
public:
    virtual bool stop_requested(Deadline now) = 0;

protected:
    ~StopPoll() = default;
};

// When a search must stop: at the deadline, or as soon as the poll (if any)
// asks for it. Made implicitly from a plain deadline, which has no poll.
struct StopCondition {
    Deadline deadline = no_deadline;
    StopPoll* poll = nullptr;

    constexpr StopCondition() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a deadline alone is a stop condition
    constexpr StopCondition(Deadline deadline, StopPoll* poll = nullptr)
        : deadline(deadline), poll(poll) {}
};

// Whether to stop, the clock reading `now`: the poll is asked only while
// the deadline has not passed.
inline bool must_stop_at(const StopCondition& stop, Deadline now) {
    return now >= stop.deadline || (stop.poll != nullptr && stop.poll->stop_requested(now));
}

// Without a poll this is time_is_up(stop.deadline); with one, the clock is
// read once.
inline bool must_stop(const StopCondition& stop) {
    if (stop.poll == nullptr) {
        return time_is_up(stop.deadline);
    }
    return must_stop_at(stop, SteadyClock::now());
}

}  // namespace vizizi
