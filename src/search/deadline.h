#pragma once

// Time points of the monotonic clock bound the long-running steps; the
// largest representable time point means that there is no deadline.

#include <chrono>

namespace vizizi {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

inline constexpr Deadline no_deadline = Deadline::max();

inline bool time_is_up(Deadline deadline) {
    return deadline != no_deadline && SteadyClock::now() >= deadline;
}

}  // namespace vizizi
