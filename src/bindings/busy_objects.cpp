#include "bindings/busy_objects.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace vizizi::bindings {
namespace {

// How long a waiting thread sleeps at most before it runs pending signal
// handlers, so that Ctrl-C also ends a wait.
constexpr std::chrono::milliseconds signal_check_interval{50};

// The Python name of a bound native type, for messages.
std::string python_name(const std::type_info& type) {
    const py::detail::type_info* info = py::detail::get_type_info(type);
    return info != nullptr ? info->type->tp_name : "object";
}

// Wakes the threads that wait without the interpreter lock whenever the
// bookkeeping changes.
struct WakeUp {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t change_count = 0;  // guarded by mutex
};

WakeUp& wake_up() {
    // Built in place and never destroyed: a thread may still sleep on the
    // condition variable while the process exits, and destroying it then
    // would hang the exit.
    alignas(WakeUp) static unsigned char storage[sizeof(WakeUp)];
    static WakeUp* const instance = new (storage) WakeUp();
    return *instance;
}

// Sleeps without the interpreter lock until the bookkeeping changes or a
// short time has passed, then runs pending signal handlers.
void wait_for_change() {
    WakeUp& wake = wake_up();
    std::uint64_t seen = 0;
    {
        const std::lock_guard lock(wake.mutex);
        seen = wake.change_count;
    }
    {
        const py::gil_scoped_release release;
        std::unique_lock lock(wake.mutex);
        wake.changed.wait_for(lock, signal_check_interval,
                              [&] { return wake.change_count != seen; });
    }
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

void notify_change() {
    WakeUp& wake = wake_up();
    {
        const std::lock_guard lock(wake.mutex);
        ++wake.change_count;
    }
    wake.changed.notify_all();
}

}  // namespace

constinit BusyObjects busy_registry;

void BusyObjects::wait_turn(std::span<const ObjectUse> uses) {
    const std::thread::id self = std::this_thread::get_id();
    std::optional<std::uint64_t> ticket;
    try {
        while (const ObjectUse* use = first_blocked(uses, ticket, self)) {
            if (holds_any(self)) {
                throw std::runtime_error(python_name(*use->type) +
                                         " object is in use by another thread, and this thread "
                                         "cannot wait for it while an unfinished call of its own "
                                         "holds other objects");
            }
            if (!ticket) {
                ticket = next_ticket++;
                for (const ObjectUse& queued : uses) {
                    waiters.push_back({queued.object, *ticket, self});
                }
            }
            wait_for_change();
        }
    } catch (...) {
        if (ticket) {
            leave_queue(*ticket);
        }
        throw;
    }
    if (ticket) {
        leave_queue(*ticket);
    }
}

void BusyObjects::hold(std::span<const ObjectUse> uses) {
    const std::thread::id self = std::this_thread::get_id();
    // Reserved first, so that the hold is recorded whole or not at all.
    holders.reserve(holders.size() + uses.size());
    for (const ObjectUse& use : uses) {
        holders.push_back({use.object, use.access, self});
    }
}

void BusyObjects::release(std::span<const ObjectUse> uses) {
    const std::thread::id self = std::this_thread::get_id();
    for (const ObjectUse& use : uses) {
        const auto held = std::find_if(holders.begin(), holders.end(), [&](const Holder& holder) {
            return holder.object == use.object && holder.access == use.access &&
                   holder.thread == self;
        });
        if (held != holders.end()) {
            holders.erase(held);
        }
    }
    notify_change();
}

const ObjectUse* BusyObjects::first_blocked(std::span<const ObjectUse> uses,
                                            std::optional<std::uint64_t> ticket,
                                            std::thread::id self) const {
    for (const ObjectUse& use : uses) {
        for (const Holder& holder : holders) {
            if (holder.object != use.object) {
                continue;
            }
            if (holder.thread == self) {
                throw std::runtime_error(python_name(*use.type) +
                                         " object is in use by a call on this thread that has "
                                         "not returned yet");
            }
            if (use.access == Access::exclusive || holder.access == Access::exclusive) {
                return &use;
            }
        }
        // This thread's own places in the queue (of a wait that a signal
        // handler interrupted) do not count against it.
        for (const Waiter& waiter : waiters) {
            if (waiter.object == use.object && waiter.thread != self &&
                (!ticket || waiter.ticket < *ticket)) {
                return &use;
            }
        }
    }
    return nullptr;
}

bool BusyObjects::holds_any(std::thread::id self) const {
    return std::any_of(holders.begin(), holders.end(),
                       [self](const Holder& holder) { return holder.thread == self; });
}

void BusyObjects::leave_queue(std::uint64_t ticket) {
    std::erase_if(waiters, [ticket](const Waiter& waiter) { return waiter.ticket == ticket; });
    notify_change();
}

void wait_until_usable_slow(const void* object, const std::type_info& type) {
    const ObjectUse use{object, &type, Access::exclusive};
    busy_objects().wait_turn({&use, 1});
}

BusyHold::BusyHold(std::span<const ObjectUse> objects) {
    if (objects.size() > uses.size()) {
        throw std::logic_error("a long call holds at most two objects");
    }
    std::copy(objects.begin(), objects.end(), uses.begin());
    count = objects.size();
    BusyObjects& registry = busy_objects();
    registry.wait_turn({uses.data(), count});
    registry.hold({uses.data(), count});
}

BusyHold::~BusyHold() {
    busy_objects().release({uses.data(), count});
}

}  // namespace vizizi::bindings
