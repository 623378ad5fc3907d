#pragma once

// Registration of the operations that both solution graphs share, under the
// same names and with the same Python surface.
//
// The native graphs use node ids as array indices without checking them; the
// wrappers here check every id that Python passes, alone or inside a set,
// against 0 to get_node_count() - 1 and raise IndexError before the graph is
// touched.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "bindings/casters.h"

namespace vizizi::bindings {

namespace py = pybind11;

template <class Graph>
void check_node(const Graph& graph, int node) {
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

template <class Graph>
void check_nodes(const Graph& graph, const std::unordered_set<int>& nodes) {
    for (int node : nodes) {
        check_node(graph, node);
    }
}

// Constructor, copy and the operations that change the removed set or the
// node set.
template <class Graph>
void bind_graph_moves(py::class_<Graph>& cls) {
    cls.def(py::init<>())
        .def("clone", &Graph::clone)
        .def("update_graph_by_removed_nodes",
             [](Graph& graph, const std::unordered_set<int>& removed) {
                 check_nodes(graph, removed);
                 graph.update_graph_by_removed_nodes(removed);
             })
        .def("get_reduced_graph_by_removed_nodes",
             [](Graph& graph, const std::unordered_set<int>& nodes) {
                 check_nodes(graph, nodes);
                 graph.get_reduced_graph_by_removed_nodes(nodes);
             })
        .def("add_node",
             [](Graph& graph, int node) {
                 check_node(graph, node);
                 graph.add_node(node);
             })
        .def("remove_node", [](Graph& graph, int node) {
            check_node(graph, node);
            graph.remove_node(node);
        });
}

// Queries, node ages and the random completions.
template <class Graph>
void bind_graph_queries(py::class_<Graph>& cls) {
    cls.def("is_node_removed",
            [](const Graph& graph, int node) {
                check_node(graph, node);
                return graph.is_node_removed(node);
            })
        .def("get_num_nodes", &Graph::get_num_nodes)
        .def("get_removed_nodes",
             [](const Graph& graph) {
                 // Copied before the first Python object is made: making one
                 // may run Python code (the garbage collector), which may let
                 // another thread start a search on this graph.
                 const std::vector<int> removed(graph.get_removed_nodes().begin(),
                                                graph.get_removed_nodes().end());
                 py::set nodes;
                 for (const int node : removed) {
                     nodes.add(node);
                 }
                 return nodes;
             })
        .def("set_node_age",
             [](Graph& graph, int node, int age) {
                 check_node(graph, node);
                 graph.set_node_age(node, age);
             })
        .def("get_objective_value", &Graph::get_objective_value)
        .def("get_random_feasible_graph", &Graph::get_random_feasible_graph, py::arg("seed"),
             py::return_value_policy::take_ownership)
        .def("get_random_partial_graph", &Graph::get_random_partial_graph,
             py::arg("partial_budget"), py::arg("seed"), py::return_value_policy::take_ownership);
}

}  // namespace vizizi::bindings
