#pragma once

// Which native objects a long call is using, so that calls from other
// threads wait for it instead of touching an object under work.
//
// The four long calls (run_chns, run_dcnp_chns, and initialize and
// advance_one_generation of a population) release the interpreter lock. While
// one of them runs, it holds the objects it works on: the searched graph
// alone, or the population and, shared, its original graph (which the
// population only copies from, so several populations may run on one graph
// at once). Every other call that receives a held object from another thread
// waits until the holder is done; the wait releases the interpreter lock and
// lets Ctrl-C through. Calls that need an object queue for it in arrival
// order, so a thread that polls a population between the generations that
// another thread runs back to back gets its turn.
//
// Two waits could never end, and raise RuntimeError instead: for an object
// held by a call further up the same thread (a signal handler or a finalizer
// that runs while a long call polls for Ctrl-C), and any wait by a thread
// that itself holds objects (two such threads could wait for each other).
//
// All bookkeeping happens with the interpreter lock held, which orders it;
// a mutex and a condition variable (busy_objects.cpp) only carry the wake-up
// to threads that wait without the lock. The native classes themselves know
// nothing of this.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <typeinfo>
#include <vector>

namespace vizizi::bindings {

namespace py = pybind11;

enum class Access { exclusive, shared };

// One object a call uses, with its bound native type (for messages).
struct ObjectUse {
    const void* object;
    const std::type_info* type;
    Access access;
};

class BusyObjects {
public:
    constexpr BusyObjects() = default;

    // True when no call holds or waits for anything: the common case, in
    // which a call needs no further check.
    bool idle() const { return holders.empty() && waiters.empty(); }

    // Returns once this thread may use every object of `uses`: no other
    // thread holds one of them in a conflicting way (a shared use conflicts
    // with an exclusive holder, an exclusive use with any holder) and no
    // other thread queued for one of them earlier. Throws RuntimeError (as
    // std::runtime_error) instead of the two waits that could never end
    // (above), and passes on a Python exception that a signal handler raised
    // while it waited.
    void wait_turn(std::span<const ObjectUse> uses);

    // Records that this thread holds `uses`; call right after wait_turn,
    // with no Python code in between.
    void hold(std::span<const ObjectUse> uses);
    // Ends a hold made by hold() with the same uses and wakes the waiters.
    void release(std::span<const ObjectUse> uses);

private:
    struct Holder {
        const void* object;
        Access access;
        std::thread::id thread;
    };
    struct Waiter {
        const void* object;
        std::uint64_t ticket;
        std::thread::id thread;
    };

    // The first use that must wait, or nullptr; throws when the object is
    // held by this very thread. `ticket` is the caller's place in the queue,
    // if it has queued already.
    const ObjectUse* first_blocked(std::span<const ObjectUse> uses,
                                   std::optional<std::uint64_t> ticket, std::thread::id self) const;
    bool holds_any(std::thread::id self) const;
    void leave_queue(std::uint64_t ticket);

    std::vector<Holder> holders;
    std::vector<Waiter> waiters;
    std::uint64_t next_ticket = 0;
};

// The registry of the module. It is process-wide: the objects of this module
// live in one interpreter (the module does not support sub-interpreters),
// and the argument converters, which check every call, have no other place
// to find it. Constant-initialized, so that the check of a call costs one
// look at it while nothing is busy.
extern constinit BusyObjects busy_registry;

inline BusyObjects& busy_objects() {
    return busy_registry;
}

// For a call that keeps the interpreter lock: returns once `object` may be
// used by this thread. The common case, nothing busy, stays inline.
void wait_until_usable_slow(const void* object, const std::type_info& type);
inline void wait_until_usable(const void* object, const std::type_info& type) {
    if (!busy_objects().idle()) {
        wait_until_usable_slow(object, type);
    }
}

// Holds objects for the scope of a long call: waits for them on
// construction and releases them on destruction. Both happen with the
// interpreter lock held.
class BusyHold {
public:
    // At most two objects: a long call works on a graph, or on a population
    // and its graph.
    explicit BusyHold(std::span<const ObjectUse> objects);
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    ~BusyHold();

private:
    std::array<ObjectUse, 2> uses{};
    std::size_t count = 0;
};

}  // namespace vizizi::bindings
