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

    // The three graph classes are declared first so that every signature
    // that mentions one of them names it, then filled in.
    py::class_<ProblemData> problem_data(m, "ProblemData");
    py::class_<CNP_Graph> cnp_graph(m, "CNP_Graph");
    py::class_<DCNP_Graph> dcnp_graph(m, "DCNP_Graph");
    bind_problem_data(problem_data);
    bind_cnp_graph(cnp_graph);
    bind_dcnp_graph(dcnp_graph);

    bind_dual_population<CNP_Graph>(m, "DualPopulation");
    bind_dual_population<DCNP_Graph>(m, "DCNPDualPopulation");

    bind_records(m);
    bind_functions(m);
}

}  // namespace
}  // namespace vizizi::bindings

PYBIND11_MODULE(_vizizi, m) {
    vizizi::bindings::define_module(m);
}
