// Python registration of the input graph and its two solution-graph factories.

#include <pybind11/stl.h>

#include "bindings/bindings.h"

namespace vizizi::bindings {

// The integers num_nodes, budget, distance, seed, node_id, u and v go through index_caster, so a
// float or Decimal raises TypeError instead of being truncated.
void bind_problem_data(py::class_<ProblemData>& cls) {
    // add_node and add_edge are bound directly, with no range check on their ids here, unlike the
    // solution-graph methods; take_ownership hands Python each graph the two factories return.
    cls.def(py::init<int>(), py::arg("num_nodes"))
        .def_static("read_from_adjacency_list_file",
                    &ProblemData::read_from_adjacency_list_file, py::arg("filename"))
        .def_static("read_from_dimacs_edge_file", &ProblemData::read_from_dimacs_edge_file,
                    py::arg("filename"))
        .def("create_original_graph", &ProblemData::create_original_graph, py::arg("budget"),
             py::arg("seed"), py::return_value_policy::take_ownership)
        .def("create_original_dcnp_graph", &ProblemData::create_original_dcnp_graph,
             py::arg("budget"), py::arg("distance"), py::arg("seed"),
             py::return_value_policy::take_ownership)
        .def("add_node", &ProblemData::add_node, py::arg("node_id"))
        .def("add_edge", &ProblemData::add_edge, py::arg("u"), py::arg("v"))
        .def("get_nodes_set", &ProblemData::get_nodes_set,
             py::return_value_policy::reference_internal)
        .def("get_adj_list", &ProblemData::get_adj_list,
             py::return_value_policy::reference_internal)
        .def("num_nodes", &ProblemData::num_nodes);
}

}  // namespace vizizi::bindings
