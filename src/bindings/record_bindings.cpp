// Python registration of the settings and result records and of the module
// functions.

#include <pybind11/stl.h>

#include <typeinfo>

#include "bindings/bindings.h"
#include "bindings/long_call.h"
#include "search/chns_local_search.h"
#include "search/records.h"
#include "search/seeds.h"
#include "search/settings.h"

namespace vizizi::bindings {

// Each record gets a default constructor and exposes its fields under their C++ names; all are
// read-write attributes except LocalSearchResult.solution.
void bind_records(py::class_<SolverConfig>& solver_config, py::class_<CHNSConfig>& chns_config,
                  py::class_<IterationEvent>& iteration_event,
                  py::class_<ExchangeReport>& exchange_report,
                  py::class_<ExchangeEvent>& exchange_event,
                  py::class_<LocalSearchResult>& local_search_result) {
    // Among these fields, those of integer type accept only an int or an object with __index__
    // (integer_casters.h), so assigning a float to one raises TypeError rather than truncating.
    solver_config.def(py::init<>())
        .def_readwrite("population_size", &SolverConfig::population_size)
        .def_readwrite("offspring_count", &SolverConfig::offspring_count)
        .def_readwrite("transfer_interval", &SolverConfig::transfer_interval)
        .def_readwrite("seed", &SolverConfig::seed)
        .def_readwrite("partial_ratio", &SolverConfig::partial_ratio)
        .def_readwrite("beta", &SolverConfig::beta)
        .def_readwrite("display_interval", &SolverConfig::display_interval)
        .def_readwrite("max_runtime", &SolverConfig::max_runtime)
        .def_readwrite("search", &SolverConfig::search)
        .def_readwrite("chns", &SolverConfig::chns);

    // An instance of this record is the config argument of run_chns, run_dcnp_chns and
    // resolve_chns_config below.
    chns_config.def(py::init<>())
        .def_readwrite("max_idle_steps", &CHNSConfig::max_idle_steps)
        .def_readwrite("theta", &CHNSConfig::theta)
        .def_readwrite("min_batch_size", &CHNSConfig::min_batch_size)
        .def_readwrite("max_batch_size", &CHNSConfig::max_batch_size)
        .def_readwrite("batch_idle_threshold", &CHNSConfig::batch_idle_threshold)
        .def_readwrite("randomize_batch_and_idle", &CHNSConfig::randomize_batch_and_idle)
        .def_readwrite("random_batch_min", &CHNSConfig::random_batch_min)
        .def_readwrite("random_batch_max", &CHNSConfig::random_batch_max)
        .def_readwrite("random_idle_product", &CHNSConfig::random_idle_product)
        .def_readwrite("random_min_idle_steps", &CHNSConfig::random_min_idle_steps)
        .def_readwrite("random_max_idle_steps", &CHNSConfig::random_max_idle_steps);

    iteration_event.def(py::init<>())
        .def_readwrite("iteration", &IterationEvent::iteration)
        .def_readwrite("elapsed", &IterationEvent::elapsed)
        .def_readwrite("best_objective", &IterationEvent::best_objective)
        .def_readwrite("population_size", &IterationEvent::population_size);

    exchange_report.def(py::init<>())
        .def_readwrite("exchange_triggered", &ExchangeReport::exchange_triggered)
        .def_readwrite("first_population_candidate_obj",
                       &ExchangeReport::first_population_candidate_obj)
        .def_readwrite("first_population_improved_best",
                       &ExchangeReport::first_population_improved_best);

    exchange_event.def(py::init<>())
        .def_readwrite("iteration", &ExchangeEvent::iteration)
        .def_readwrite("report", &ExchangeEvent::report);

    // solution is rebuilt as a new Python set on every read, so changing that set leaves the
    // result untouched; obj_value stays writable.
    local_search_result.def(py::init<>())
        .def_property_readonly(
            "solution",
            [](const LocalSearchResult& result) { return py::set(py::cast(result.solution)); })
        .def_readwrite("obj_value", &LocalSearchResult::obj_value);
}

namespace {

// Runs the local search on the graph itself, with the settings as given and
// no deadline, as a long call (long_call.h) that holds the graph. The
// settings are copied first: another thread may change the Python object
// while the search runs.
template <class Graph>
LocalSearchResult run_local_search(HeldArgument<Graph> held, int seed, const CHNSConfig& config) {
    // The graph is declared exclusive below, so the search holds it alone, unlike a population's
    // original graph, which population calls hold shared.
    Graph& graph = held.object;
    const CHNSConfig settings = config;
    const ObjectUse use{&graph, &typeid(Graph), Access::exclusive};
    // {&use, 1} is a one-element span over use, which outlives the call because run_long_call
    // returns before this function does.
    return run_long_call({&use, 1}, [&](StopPoll& poll) {
        // With no_deadline, the search stops at its own end or when a signal handler raises
        // (Ctrl-C by default); in that case run_long_call drops this result and raises the
        // handler's exception.
        return chns_local_search(graph, seed, settings, StopCondition(no_deadline, &poll));
    });
}

}  // namespace

// run_chns and run_dcnp_chns are one template instantiated for each graph type, so both take the
// arguments graph, seed and config.
void bind_functions(py::module_& m) {
    m.def("run_chns", &run_local_search<CNP_Graph>, py::arg("graph"), py::arg("seed"),
          py::arg("config"));
    m.def("run_dcnp_chns", &run_local_search<DCNP_Graph>, py::arg("graph"), py::arg("seed"),
          py::arg("config"));
    m.def("resolve_chns_config", &resolve_chns_config, py::arg("config"));
    // iteration and slot default to 0; each of the four is converted by index_caster, so a value
    // outside its native type's range fails to convert and the call raises TypeError.
    m.def("deterministic_seed", &deterministic_seed, py::arg("base_seed"), py::arg("stream_id"),
          py::arg_v("iteration", 0), py::arg_v("slot", 0));
}

}  // namespace vizizi::bindings
