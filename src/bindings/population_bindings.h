#pragma once

// Python registration of the population engine, once per solution graph
// type: DualPopulation over CNP_Graph, DCNPDualPopulation over DCNP_Graph.
//
// The population keeps a non-owning pointer to its original graph, so the
// Python object keeps that graph's Python object alive (keep_alive<1, 2>).
// initialize and advance_one_generation are long calls (long_call.h): they
// hold the population and, shared, its original graph, run without the
// interpreter lock, and stop early on Ctrl-C; their results are converted
// once the lock is back.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <array>
#include <memory>
#include <typeinfo>
#include <utility>

#include "bindings/casters.h"
#include "bindings/long_call.h"
#include "common/stop_condition.h"
#include "search/dual_population.h"
#include "search/settings.h"

namespace vizizi::bindings {

namespace py = pybind11;

// The population's time limit counts from here, not from initialize().
template <class Graph>
std::unique_ptr<DualPopulationT<Graph>> construct_dual_population(const Graph& original_graph,
                                                                  int feasible_budget,
                                                                  int infeasible_budget,
                                                                  SolverConfig config) {
    return std::make_unique<DualPopulationT<Graph>>(
        original_graph, feasible_budget, infeasible_budget, std::move(config), SteadyClock::now());
}

// What a long call of `population` holds: the population itself, and its
// original graph shared, since the population only copies from that graph
// (so several populations may run on one graph at once).
template <class Graph>
std::array<ObjectUse, 2> long_call_uses(const DualPopulationT<Graph>& population) {
    return {ObjectUse{&population, &typeid(DualPopulationT<Graph>), Access::exclusive},
            ObjectUse{&population.get_original_graph(), &typeid(Graph), Access::shared}};
}

template <class Graph>
void bind_dual_population(py::class_<DualPopulationT<Graph>>& cls) {
    using Population = DualPopulationT<Graph>;
    using SolutionTuple = py::typing::Tuple<py::set, int>;

    const auto as_tuple = [](const ScoredSolution& solution) {
        return SolutionTuple(py::make_tuple(solution.first, solution.second));
    };

    cls.def(py::init(&construct_dual_population<Graph>), py::arg("original_graph"),
            py::arg("feasible_budget"), py::arg("infeasible_budget"), py::arg("config"),
            py::keep_alive<1, 2>())
        .def("initialize",
             [as_tuple](HeldArgument<Population> held) {
                 Population& population = held.object;
                 const ScoredSolution best =
                     run_long_call(long_call_uses(population),
                                   [&](StopPoll& poll) { return population.initialize(&poll); });
                 return as_tuple(best);
             })
        .def("advance_one_generation",
             [](HeldArgument<Population> held) {
                 Population& population = held.object;
                 run_long_call(long_call_uses(population),
                               [&](StopPoll& poll) { population.advance_one_generation(&poll); });
             })
        .def("drain_iteration_events", &Population::drain_iteration_events)
        .def("drain_exchange_events", &Population::drain_exchange_events)
        .def("get_best_feasible_solution",
             [as_tuple](const Population& population) {
                 return as_tuple(population.get_best_feasible_solution());
             })
        .def("get_feasible_population",
             [](const Population& population) {
                 py::list members;
                 for (const auto& [solution, obj_value] : population.get_feasible_population()) {
                     members.append(py::make_tuple(solution, obj_value));
                 }
                 return members;
             })
        .def("get_feasible_population_size", &Population::get_feasible_population_size)
        .def("get_feasible_iteration_count", &Population::get_feasible_iteration_count);
}

}  // namespace vizizi::bindings
