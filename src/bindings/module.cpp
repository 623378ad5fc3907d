// The module body of _vizizi: the docstring, then every registration in the
// module's order.

#include <pybind11/pybind11.h>

#include "bindings/bindings.h"
#include "bindings/population_bindings.h"

namespace vizizi::bindings {
namespace {

constexpr const char* module_doc =
    "\n"
    "        ViZIZI - Python bindings for two-population memetic search\n"
    "        for Critical Node Problems.\n"
    "    ";

void define_module(py::module_& m) {
    m.doc() = module_doc;

    // Every class is declared first, in the registration order, so that
    // every signature names the classes it mentions; then each is filled in.
    py::class_<ProblemData> problem_data(m, "ProblemData");
    py::class_<CNP_Graph> cnp_graph(m, "CNP_Graph");
    py::class_<DCNP_Graph> dcnp_graph(m, "DCNP_Graph");
    py::class_<DualPopulationT<CNP_Graph>> dual_population(m, "DualPopulation");
    py::class_<DualPopulationT<DCNP_Graph>> dcnp_dual_population(m, "DCNPDualPopulation");
    py::class_<SolverConfig> solver_config(m, "SolverConfig");
    py::class_<CHNSConfig> chns_config(m, "CHNSConfig");
    py::class_<IterationEvent> iteration_event(m, "IterationEvent");
    py::class_<ExchangeReport> exchange_report(m, "ExchangeReport");
    py::class_<ExchangeEvent> exchange_event(m, "ExchangeEvent");
    py::class_<LocalSearchResult> local_search_result(m, "LocalSearchResult");

    bind_problem_data(problem_data);
    bind_cnp_graph(cnp_graph);
    bind_dcnp_graph(dcnp_graph);
    bind_dual_population(dual_population);
    bind_dual_population(dcnp_dual_population);
    bind_records(solver_config, chns_config, iteration_event, exchange_report, exchange_event,
                 local_search_result);
    bind_functions(m);
}

}  // namespace
}  // namespace vizizi::bindings

PYBIND11_MODULE(_vizizi, m) {
    vizizi::bindings::define_module(m);
}
