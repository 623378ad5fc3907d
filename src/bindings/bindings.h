#pragma once

// Registration functions of the module body, one per concept. The module
// body (module.cpp) calls them in the module's registration order.

#include <pybind11/pybind11.h>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"

namespace vizizi::bindings {

namespace py = pybind11;

void bind_problem_data(py::class_<ProblemData>& cls);
void bind_cnp_graph(py::class_<CNP_Graph>& cls);
void bind_dcnp_graph(py::class_<DCNP_Graph>& cls);
void bind_records(py::module_& m);
void bind_functions(py::module_& m);

}  // namespace vizizi::bindings
