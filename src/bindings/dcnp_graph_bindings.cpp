// Python registration of the DCNP solution graph.
//
// The native graph trusts its node ids, so the members that take ids check
// them here first: an id outside 0 to get_node_count() - 1, as an argument
// or in a set, raises IndexError before anything changes.

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "bindings/bindings.h"

namespace vizizi::bindings {
namespace {

void check_node(const DCNP_Graph& graph, int node) {
    const int count = graph.get_node_count();
    if (node >= 0 && node < count) {
        return;
    }
    if (count == 0) {
        throw std::out_of_range("node id " + std::to_string(node) +
                                " is invalid: the graph has no nodes");
    }
    throw std::out_of_range("node id " + std::to_string(node) + " is outside 0 to " +
                            std::to_string(count - 1));
}

void check_nodes(const DCNP_Graph& graph, const std::unordered_set<int>& nodes) {
    for (int node : nodes) {
        check_node(graph, node);
    }
}

}  // namespace

void bind_dcnp_graph(py::class_<DCNP_Graph>& cls) {
    cls.def(py::init<>())
        .def("clone", &DCNP_Graph::clone)
        .def("update_graph_by_removed_nodes",
             [](DCNP_Graph& graph, const std::unordered_set<int>& nodes) {
                 check_nodes(graph, nodes);
                 graph.update_graph_by_removed_nodes(nodes);
             })
        .def("get_reduced_graph_by_removed_nodes",
             [](DCNP_Graph& graph, const std::unordered_set<int>& nodes) {
                 check_nodes(graph, nodes);
                 graph.get_reduced_graph_by_removed_nodes(nodes);
             })
        .def("add_node",
             [](DCNP_Graph& graph, int node) {
                 check_node(graph, node);
                 graph.add_node(node);
             })
        .def("remove_node",
             [](DCNP_Graph& graph, int node) {
                 check_node(graph, node);
                 graph.remove_node(node);
             })
        .def("is_node_removed",
             [](const DCNP_Graph& graph, int node) {
                 check_node(graph, node);
                 return graph.is_node_removed(node);
             })
        .def("get_num_nodes", &DCNP_Graph::get_num_nodes)
        .def("get_removed_nodes",
             [](const DCNP_Graph& graph) {
                 py::set removed;
                 for (int node : graph.get_removed_nodes()) {
                     removed.add(node);
                 }
                 return removed;
             })
        .def("set_node_age",
             [](DCNP_Graph& graph, int node, int age) {
                 check_node(graph, node);
                 graph.set_node_age(node, age);
             })
        .def("get_objective_value", &DCNP_Graph::get_objective_value)
        .def("get_random_feasible_graph", &DCNP_Graph::get_random_feasible_graph,
             py::arg("seed"), py::return_value_policy::take_ownership)
        .def("get_random_partial_graph", &DCNP_Graph::get_random_partial_graph,
             py::arg("partial_budget"), py::arg("seed"), py::return_value_policy::take_ownership)
        .def("build_tree", &DCNP_Graph::build_tree)
        .def("calculate_khop_tree_size", &DCNP_Graph::calculate_khop_tree_size)
        .def("find_best_node_to_remove", &DCNP_Graph::find_best_node_to_remove)
        .def("find_best_node_to_add", &DCNP_Graph::find_best_node_to_add)
        .def("random_select_node_to_remove", &DCNP_Graph::random_select_node_to_remove);
}

}  // namespace vizizi::bindings
