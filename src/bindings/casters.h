#pragma once

// The argument converters of the bound classes: every native object that a
// call receives from Python, as `self` or as an argument, method or
// property, passes through them. Each is the library's own converter with a
// check added: an instance made without __init__ (cls.__new__(cls)) holds no
// native object. The library would hand the call freshly allocated,
// unconstructed memory; here it raises TypeError instead.
//
// Included by every file of the binding layer before any registration, so
// that all of them use these converters.

#include <pybind11/pybind11.h>

#include <string>
#include <typeinfo>
#include <utility>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/dual_population.h"
#include "search/records.h"
#include "search/settings.h"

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
