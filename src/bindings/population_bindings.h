#pragma once
// PLACEHOLDER: replaced by the population bindings.
#include <pybind11/pybind11.h>
namespace vizizi::bindings {
template <class Graph>
void bind_dual_population(pybind11::module_&, const char*) {}
}  // namespace vizizi::bindings
