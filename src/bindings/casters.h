#pragma once

// The argument converters of the bound classes: every native object that a
// call receives from Python, as `self` or as an argument, method or
// property, passes through them. Each is the library's own converter with
// two checks added.
//
// - An instance made without __init__ (cls.__new__(cls)) holds no native
//   object. The library would hand the call freshly allocated, unconstructed
//   memory; here it raises TypeError instead.
// - For the classes that the long calls work on (the two solution graphs and
//   the two populations), the call waits while a long call of another
//   thread holds the object (busy_objects.h). The check runs when the call
//   is about to start, after every argument has been converted, because
//   converting an argument may run Python code and so let another thread in.
//   A long call receives the objects it holds as HeldArgument instead, which
//   is not waited for here: its hold waits for all of them at once, so that
//   the call keeps one place in the queue from its arrival to its start.
//
// Included by every file of the binding layer before any registration, so
// that all of them use these converters, and those of integers
// (integer_casters.h).

#include <pybind11/pybind11.h>

#include <string>
#include <typeinfo>
#include <utility>

#include "bindings/busy_objects.h"
#include "bindings/integer_casters.h"
#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/dual_population.h"
#include "search/records.h"
#include "search/settings.h"

namespace vizizi::bindings {

template <class T>
inline constexpr bool used_by_long_calls = false;
template <>
inline constexpr bool used_by_long_calls<CNP_Graph> = true;
template <>
inline constexpr bool used_by_long_calls<DCNP_Graph> = true;
template <class Graph>
inline constexpr bool used_by_long_calls<DualPopulationT<Graph>> = true;

// An object that a long call holds (long_call.h), as the call receives it.
// Python sees the argument as one of T.
template <class T>
struct HeldArgument {
    T& object;
};

}  // namespace vizizi::bindings

namespace pybind11::detail {

template <class T>
class checked_instance_caster : public type_caster_base<T> {
    using base = type_caster_base<T>;

public:
    bool load(handle src, bool convert) {
        return this->template load_impl<checked_instance_caster>(src, convert);
    }

    // Called by load_impl with the instance's native slot.
    void load_value(value_and_holder&& v_h) {
        if (v_h.value_ptr() == nullptr) {
            throw type_error(std::string(Py_TYPE(reinterpret_cast<PyObject*>(v_h.inst))->tp_name) +
                             " object is not initialized: its __init__ was never called");
        }
        base::load_value(std::move(v_h));
    }

    // NOLINTNEXTLINE(google-explicit-constructor)
    operator T*() {
        check_usable();
        return base::operator T*();
    }
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator T&() {
        check_usable();
        return base::operator T&();
    }

protected:
    // The loaded object, without the wait.
    T& loaded() { return base::operator T&(); }

private:
    void check_usable() const {
        if constexpr (vizizi::bindings::used_by_long_calls<T>) {
            if (this->value != nullptr) {
                vizizi::bindings::wait_until_usable(this->value, typeid(T));
            }
        }
    }
};

template <class T>
class type_caster<vizizi::bindings::HeldArgument<T>> : public checked_instance_caster<T> {
public:
    template <class U>
    using cast_op_type = vizizi::bindings::HeldArgument<T>;
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator vizizi::bindings::HeldArgument<T>() { return {this->loaded()}; }
};

template <>
class type_caster<vizizi::ProblemData> : public checked_instance_caster<vizizi::ProblemData> {};
template <>
class type_caster<vizizi::CNP_Graph> : public checked_instance_caster<vizizi::CNP_Graph> {};
template <>
class type_caster<vizizi::DCNP_Graph> : public checked_instance_caster<vizizi::DCNP_Graph> {};
template <class Graph>
class type_caster<vizizi::DualPopulationT<Graph>>
    : public checked_instance_caster<vizizi::DualPopulationT<Graph>> {};
template <>
class type_caster<vizizi::SolverConfig> : public checked_instance_caster<vizizi::SolverConfig> {};
template <>
class type_caster<vizizi::CHNSConfig> : public checked_instance_caster<vizizi::CHNSConfig> {};
template <>
class type_caster<vizizi::IterationEvent> : public checked_instance_caster<vizizi::IterationEvent> {
};
template <>
class type_caster<vizizi::ExchangeReport> : public checked_instance_caster<vizizi::ExchangeReport> {
};
template <>
class type_caster<vizizi::ExchangeEvent> : public checked_instance_caster<vizizi::ExchangeEvent> {};
template <>
class type_caster<vizizi::LocalSearchResult>
    : public checked_instance_caster<vizizi::LocalSearchResult> {};

}  // namespace pybind11::detail
