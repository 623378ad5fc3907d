/*
 * Runs Python's signal handlers during long calls: on the main thread only, stop_requested does so
 * at most once per poll_interval and keeps the exception a handler raises, which raise_if_stopped
 * restores and throws after the work.
 */
#include "bindings/long_call.h"

#include "bindings/integer_casters.h"

namespace vizizi::bindings {
namespace {

bool is_main_thread() {
    const py::object main_thread = py::module_::import("threading").attr("main_thread")();
    return main_thread.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

}  // namespace

SignalPoll::SignalPoll()
    : runs_signal_handlers(is_main_thread()), next_poll(SteadyClock::now() + poll_interval) {}

bool SignalPoll::stop_requested(Deadline now) {
    if (stopped) {
        return true;
    }
    if (!runs_signal_handlers || now < next_poll) {
        return false;
    }
    next_poll = now + poll_interval;
    const py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
        // Taking the exception out leaves no error pending once the lock is dropped again.
        raised = py::reinterpret_steal<py::object>(PyErr_GetRaisedException());
        stopped = true;
    }
    return stopped;
}

void SignalPoll::raise_if_stopped() {
    if (raised) {
        PyErr_SetRaisedException(raised.release().ptr());
        throw py::error_already_set();
    }
}

}  // namespace vizizi::bindings
