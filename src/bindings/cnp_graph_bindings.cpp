// Python registration of the CNP solution graph.
//
// The native graph uses node ids as array indices without checking them; the
// wrappers here check every id that Python passes, alone or inside a set,
// against 0 to get_node_count() - 1 and raise IndexError before the graph is
// touched.

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "bindings/bindings.h"

namespace vizizi::bindings {
namespace {

void check_node(const CNP_Graph& graph, int node) {
    const int count = graph.get_node_count();
    if (node >= 0 && node < count) {
        return;
    }
    if (count == 0) {
        throw std::out_of_range("node id " + std::to_string(node) +
                                " is outside the graph, which has no nodes");
    }
    throw std::out_of_range("node id " + std::to_string(node) + " is outside 0 to " +
                            std::to_string(count - 1));
}

void check_nodes(const CNP_Graph& graph, const std::unordered_set<int>& nodes) {
    for (int node : nodes) {
        check_node(graph, node);
    }
}

}  // namespace

void bind_cnp_graph(py::class_<CNP_Graph>& cls) {
    cls.def(py::init<>())
        .def("clone", &CNP_Graph::clone)
        .def("update_graph_by_removed_nodes",
             [](CNP_Graph& graph, const std::unordered_set<int>& removed) {
                 check_nodes(graph, removed);
                 graph.update_graph_by_removed_nodes(removed);
             })
        .def("get_reduced_graph_by_removed_nodes",
             [](CNP_Graph& graph, const std::unordered_set<int>& nodes) {
                 check_nodes(graph, nodes);
                 graph.get_reduced_graph_by_removed_nodes(nodes);
             })
        .def("add_node",
             [](CNP_Graph& graph, int node) {
                 check_node(graph, node);
                 graph.add_node(node);
             })
        .def("remove_node",
             [](CNP_Graph& graph, int node) {
                 check_node(graph, node);
                 graph.remove_node(node);
             })
        .def(
            "remove_best_nodes_from_set",
            [](CNP_Graph& graph, const std::unordered_set<int>& candidate_nodes) {
                check_nodes(graph, candidate_nodes);
                graph.remove_best_nodes_from_set(candidate_nodes);
            },
            py::arg("candidate_nodes"))
        .def("is_node_removed",
             [](const CNP_Graph& graph, int node) {
                 check_node(graph, node);
                 return graph.is_node_removed(node);
             })
        .def("get_num_nodes", &CNP_Graph::get_num_nodes)
        .def("get_removed_nodes",
             [](const CNP_Graph& graph) {
                 py::set removed;
                 for (int node : graph.get_removed_nodes()) {
                     removed.add(node);
                 }
                 return removed;
             })
        .def("set_node_age",
             [](CNP_Graph& graph, int node, int age) {
                 check_node(graph, node);
                 graph.set_node_age(node, age);
             })
        .def("get_objective_value", &CNP_Graph::get_objective_value)
        .def("get_random_feasible_graph", &CNP_Graph::get_random_feasible_graph, py::arg("seed"),
             py::return_value_policy::take_ownership)
        .def("get_random_partial_graph", &CNP_Graph::get_random_partial_graph,
             py::arg("partial_budget"), py::arg("seed"), py::return_value_policy::take_ownership)
        .def("initialize_components_and_mapping",
             &CNP_Graph::initialize_components_and_mapping);
}

}  // namespace vizizi::bindings
