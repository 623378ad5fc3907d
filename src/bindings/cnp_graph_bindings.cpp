// Python registration of the CNP solution graph.

#include "bindings/bindings.h"
#include "bindings/graph_bindings.h"

namespace vizizi::bindings {

// An id outside 0 to get_node_count() - 1 raises IndexError here, before the native call, which
// indexes arrays with the ids unchecked.
void bind_cnp_graph(py::class_<CNP_Graph>& cls) {
    bind_graph_moves(cls);
    cls.def(
        "remove_best_nodes_from_set",
        [](CNP_Graph& graph, const std::unordered_set<int>& candidate_nodes) {
            check_nodes(graph, candidate_nodes);
            graph.remove_best_nodes_from_set(candidate_nodes);
        },
        py::arg("candidate_nodes"));
    bind_graph_queries(cls);
    // Bound directly, with no check, since it takes no node id.
    cls.def("initialize_components_and_mapping", &CNP_Graph::initialize_components_and_mapping);
}

}  // namespace vizizi::bindings
