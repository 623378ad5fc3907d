#pragma once

// Registration functions of the module body, one per concept. The module
// body (module.cpp) declares every class first, so that each signature names
// the classes it mentions, and then calls these in the module's registration
// order.

#include <pybind11/pybind11.h>

#include "bindings/casters.h"
#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/records.h"
#include "search/settings.h"

namespace vizizi::bindings {

namespace py = pybind11;

void bind_problem_data(py::class_<ProblemData>& cls);
void bind_cnp_graph(py::class_<CNP_Graph>& cls);
void bind_dcnp_graph(py::class_<DCNP_Graph>& cls);
void bind_records(py::class_<SolverConfig>& solver_config, py::class_<CHNSConfig>& chns_config,
                  py::class_<IterationEvent>& iteration_event,
                  py::class_<ExchangeReport>& exchange_report,
                  py::class_<ExchangeEvent>& exchange_event,
                  py::class_<LocalSearchResult>& local_search_result);
void bind_functions(py::module_& m);

}  // namespace vizizi::bindings
