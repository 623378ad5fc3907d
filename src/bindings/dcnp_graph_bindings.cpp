// Python registration of the DCNP solution graph.

#include "bindings/bindings.h"
#include "bindings/graph_bindings.h"

namespace vizizi::bindings {

void bind_dcnp_graph(py::class_<DCNP_Graph>& cls) {
    bind_graph_moves(cls);
    bind_graph_queries(cls);
    // None of these five methods takes a node id from Python, so they are bound without a range
    // check; overload_cast<> selects the parameterless overload of both find_best_ methods.
    cls.def("build_tree", &DCNP_Graph::build_tree)
        .def("calculate_khop_tree_size", &DCNP_Graph::calculate_khop_tree_size)
        .def("find_best_node_to_remove", py::overload_cast<>(&DCNP_Graph::find_best_node_to_remove))
        .def("find_best_node_to_add", py::overload_cast<>(&DCNP_Graph::find_best_node_to_add))
        .def("random_select_node_to_remove", &DCNP_Graph::random_select_node_to_remove);
}

}  // namespace vizizi::bindings
