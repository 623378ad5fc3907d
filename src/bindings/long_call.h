#pragma once

// The frame of the four long calls (run_chns, run_dcnp_chns, and initialize
// and advance_one_generation of a population): they hold their objects
// (busy_objects.h), work without the interpreter lock, and stop early when
// the user presses Ctrl-C.
//
// Ctrl-C only sets a flag that Python's own signal handler reads later, in
// the main thread, with the interpreter lock held. So while the work runs,
// the search asks a SignalPoll wherever it checks its deadline; at most every
// poll_interval the poll takes the lock back for a moment and runs the
// pending signal handlers, as Python does between two bytecodes. When a
// handler raises (KeyboardInterrupt by default), the search winds down as if
// its deadline had passed then, every object stays valid, and the call
// raises that exception instead of returning.

#include <pybind11/pybind11.h>

#include <chrono>
#include <span>
#include <type_traits>

#include "bindings/busy_objects.h"
#include "common/stop_condition.h"

namespace vizizi::bindings {

class SignalPoll final : public StopPoll {
public:
    // Handlers are run at most this often, which bounds how late a stop is
    // noticed (plus the time to the search's next deadline check).
    static constexpr std::chrono::milliseconds poll_interval{50};

    // Made, used for raise_if_stopped and destroyed with the interpreter
    // lock held; stop_requested is called without it, on the same thread.
    SignalPoll();
    SignalPoll(const SignalPoll&) = delete;
    SignalPoll& operator=(const SignalPoll&) = delete;
    ~SignalPoll() = default;

    bool stop_requested(Deadline now) override;

    // Raises the exception of the handler that asked for the stop, if any.
    void raise_if_stopped();

private:
    // Python runs signal handlers in its main thread only; elsewhere the
    // poll never needs the lock.
    bool runs_signal_handlers;
    bool stopped = false;
    Deadline next_poll;
    py::object raised;
};

// Holds `uses`, runs `work(poll)` without the interpreter lock and returns
// its result, or raises the exception that stopped it. A native exception
// of the work passes through as it is.
template <class Work>
auto run_long_call(std::span<const ObjectUse> uses, Work&& work) {
    const BusyHold hold(uses);
    SignalPoll poll;
    using Result = std::invoke_result_t<Work&, StopPoll&>;
    if constexpr (std::is_void_v<Result>) {
        {
            const py::gil_scoped_release release;
            work(poll);
        }
        poll.raise_if_stopped();
    } else {
        Result result;
        {
            const py::gil_scoped_release release;
            result = work(poll);
        }
        poll.raise_if_stopped();
        return result;
    }
}

}  // namespace vizizi::bindings
