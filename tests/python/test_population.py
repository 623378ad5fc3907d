"""The population search seen from Python: the road of one run over both graph
types, its records, its errors, determinism, the time limit, the graph's
lifetime and the release of the interpreter lock."""

import gc
import random
import sys
import threading
import time

import pytest

import _vizizi as vz

BUDGET = 5
PARTIAL = 4
DISTANCE = 2

POPULATION_CLASS = {"cnp": vz.DualPopulation, "dcnp": vz.DCNPDualPopulation}


def random_graph(n=40, extra_edges=40, seed=11):
    """A connected random graph: a random tree plus extra edges."""
    rng = random.Random(seed)
    data = vz.ProblemData(n)
    for node in range(n):
        data.add_node(node)
    for node in range(1, n):
        data.add_edge(node, rng.randrange(node))
    for _ in range(extra_edges):
        u, v = rng.sample(range(n), 2)
        data.add_edge(u, v)
    return data


def solution_graph(kind, data, budget=BUDGET, seed=3):
    if kind == "cnp":
        return data.create_original_graph(budget, seed)
    return data.create_original_dcnp_graph(budget, DISTANCE, seed)


def small_config(**settings):
    """Settings that keep each local search to a few dozen iterations."""
    config = vz.SolverConfig()
    config.population_size = 4
    config.transfer_interval = 3
    config.seed = 5
    config.chns.random_batch_max = 3
    config.chns.random_idle_product = 40
    config.chns.random_min_idle_steps = 5
    config.chns.random_max_idle_steps = 20
    for name, value in settings.items():
        setattr(config, name, value)
    return config


def make_population(kind, data=None, feasible=BUDGET, partial=PARTIAL, **settings):
    data = data or random_graph()
    graph = solution_graph(kind, data, feasible)
    return POPULATION_CLASS[kind](graph, feasible, partial, small_config(**settings)), graph


def objective_of(kind, data, solution):
    graph = solution_graph(kind, data)
    graph.update_graph_by_removed_nodes(solution)
    return graph.get_objective_value()


def run(population, generations):
    """initialize, then `generations` generations; returns everything the
    driver can read, the elapsed times apart."""
    initial = population.initialize()
    iterations, exchanges, members = [], [], []
    for _ in range(generations):
        population.advance_one_generation()
        iterations += [
            (e.iteration, e.best_objective, e.population_size)
            for e in population.drain_iteration_events()
        ]
        exchanges += [
            (
                e.iteration,
                e.report.exchange_triggered,
                e.report.first_population_candidate_obj,
                e.report.first_population_improved_best,
            )
            for e in population.drain_exchange_events()
        ]
        members.append(population.get_feasible_population())
    return initial, iterations, exchanges, members, population.get_best_feasible_solution()


@pytest.mark.parametrize("kind", ["cnp", "dcnp"])
def test_road_of_one_run(kind):
    data = random_graph()
    graph = solution_graph(kind, data)
    population = POPULATION_CLASS[kind](graph, BUDGET, PARTIAL, small_config())

    best, objective = population.initialize()
    assert isinstance(best, set) and isinstance(objective, int)
    assert population.get_feasible_population_size() == 4
    assert population.get_feasible_iteration_count() == 0
    assert population.drain_iteration_events() == []
    assert objective == min(obj for _, obj in population.get_feasible_population())

    last_best = objective
    for generation in range(1, 8):
        population.advance_one_generation()
        events = population.drain_iteration_events()
        assert len(events) == 1
        event = events[0]
        members = population.get_feasible_population()
        assert event.iteration == generation
        assert event.population_size == len(members) == 4
        assert event.best_objective == min(obj for _, obj in members)
        assert event.best_objective <= last_best  # the best member never leaves
        assert event.elapsed > 0.0
        last_best = event.best_objective
        exchanges = population.drain_exchange_events()
        assert [e.iteration for e in exchanges] == ([generation] if generation % 3 == 0 else [])
        for solution, obj in members:
            assert obj == objective_of(kind, data, solution)
            if kind == "cnp":
                assert len(solution) == BUDGET
            else:  # a DCNP repair or crossover may pick an id it deleted
                assert len(solution) <= BUDGET
        assert population.drain_iteration_events() == []

    assert population.get_feasible_iteration_count() == 7
    best, objective = population.get_best_feasible_solution()
    assert objective == last_best == objective_of(kind, data, best)


@pytest.mark.parametrize(
    "transfer_interval, offspring_count, expected",
    [(3, 1, [3, 6]), (-3, 1, [3, 6]), (1, 0, [1, 2, 3, 4, 5, 6, 7]), (50, 1, [])],
)
def test_exchanges_happen_at_multiples_of_the_transfer_interval(
    transfer_interval, offspring_count, expected
):
    population, _ = make_population(
        "cnp", transfer_interval=transfer_interval, offspring_count=offspring_count
    )
    population.initialize()
    for _ in range(7):
        population.advance_one_generation()
    exchanges = population.drain_exchange_events()
    assert [e.iteration for e in exchanges] == expected
    for event in exchanges:
        assert event.report.exchange_triggered
        assert event.report.first_population_candidate_obj >= 0
    assert [e.iteration for e in population.drain_iteration_events()] == list(range(1, 8))


def test_exchange_report_tells_whether_the_best_improved():
    population, _ = make_population("cnp", transfer_interval=1, offspring_count=0)
    population.initialize()
    for _ in range(4):
        before = population.get_best_feasible_solution()[1]
        population.advance_one_generation()
        after = population.get_best_feasible_solution()[1]
        (event,) = population.drain_exchange_events()
        assert event.report.first_population_improved_best == (after < before)
        assert after <= before


@pytest.mark.parametrize("kind", ["cnp", "dcnp"])
def test_two_identical_runs_agree_apart_from_elapsed(kind):
    data = random_graph()
    first, _ = make_population(kind, data)
    second, _ = make_population(kind, data)
    assert run(first, 7) == run(second, 7)

    # A restart on the same graph rebuilds the same search as a new population.
    third, _ = make_population(kind, data)
    assert run(first, 4) == run(third, 4)


def test_initialize_restarts_and_discards_undrained_records():
    population, _ = make_population("cnp", transfer_interval=1)
    initial = population.initialize()
    members = population.get_feasible_population()
    population.advance_one_generation()
    assert population.initialize() == initial
    assert population.get_feasible_population() == members
    assert population.get_feasible_iteration_count() == 0
    assert population.drain_iteration_events() == []
    assert population.drain_exchange_events() == []


@pytest.mark.parametrize(
    "settings, error, message",
    [
        ({"transfer_interval": 0}, ValueError, "transfer_interval must not be 0"),
        ({"search": "XCHNS"}, RuntimeError, "Unsupported search strategy: XCHNS"),
        ({"search": "CHNS0"}, RuntimeError, "CHNS fixed batch size must be positive"),
    ],
)
def test_constructor_refuses_bad_settings(settings, error, message):
    with pytest.raises(error) as caught:
        make_population("cnp", **settings)
    assert str(caught.value) == message


def test_population_before_initialize():
    population, _ = make_population("cnp")
    assert population.get_feasible_population() == []
    assert population.get_feasible_population_size() == 0
    assert population.get_feasible_iteration_count() == 0
    with pytest.raises(RuntimeError, match="^Population is empty$"):
        population.get_best_feasible_solution()
    with pytest.raises(
        RuntimeError, match="^Cannot select two parents from a population with size < 2$"
    ):
        population.advance_one_generation()
    assert population.get_feasible_iteration_count() == 0
    assert population.drain_iteration_events() == []


@pytest.mark.parametrize("size", [0, -2])
def test_initialize_without_members_fails(size):
    population, _ = make_population("dcnp", population_size=size)
    with pytest.raises(RuntimeError, match="^Population is empty$"):
        population.initialize()
    assert population.get_feasible_population() == []


def test_population_of_one_cannot_breed():
    population, _ = make_population("cnp", population_size=1)
    population.initialize()
    assert population.get_feasible_population_size() == 1
    with pytest.raises(
        RuntimeError, match="^Cannot select two parents from a population with size < 2$"
    ):
        population.advance_one_generation()
    assert population.get_feasible_iteration_count() == 0
    assert population.drain_iteration_events() == []


def test_beta_outside_the_unit_interval_fails_each_generation():
    population, _ = make_population("cnp", beta=1.5)
    population.initialize()
    with pytest.raises(ValueError, match=r"^beta for RSC crossover must be in \[0, 1\]$"):
        population.advance_one_generation()
    assert population.get_feasible_iteration_count() == 0


@pytest.mark.parametrize("kind", ["cnp", "dcnp"])
def test_partial_budget_above_the_full_budget_fails_at_the_exchange(kind):
    population, _ = make_population(kind, partial=BUDGET + 2, transfer_interval=2)
    population.initialize()
    population.advance_one_generation()
    assert len(population.drain_iteration_events()) == 1
    with pytest.raises(ValueError, match="^base solution size exceeds target budget$"):
        population.advance_one_generation()
    # The generation was counted, but neither of its records was queued.
    assert population.get_feasible_iteration_count() == 2
    assert population.drain_iteration_events() == []
    assert population.drain_exchange_events() == []


def test_first_population_removes_the_graphs_own_budget():
    data = random_graph()
    graph = solution_graph("cnp", data, budget=7)
    population = vz.DualPopulation(graph, 6, 4, small_config(transfer_interval=1))
    population.initialize()
    for _ in range(3):
        population.advance_one_generation()
    assert len(population.drain_exchange_events()) == 3
    assert all(len(solution) == 7 for solution, _ in population.get_feasible_population())


def test_constructor_takes_named_arguments_and_checks_types():
    data = random_graph()
    graph = solution_graph("cnp", data)
    population = vz.DualPopulation(
        original_graph=graph, feasible_budget=BUDGET, infeasible_budget=PARTIAL, config=small_config()
    )
    assert population.get_feasible_population_size() == 0
    with pytest.raises(TypeError):
        vz.DualPopulation(solution_graph("dcnp", data), BUDGET, PARTIAL, small_config())
    with pytest.raises(TypeError):
        vz.DCNPDualPopulation(graph, BUDGET, PARTIAL, small_config())
    with pytest.raises(TypeError):
        vz.DualPopulation(None, BUDGET, PARTIAL, small_config())


def test_population_keeps_its_own_copy_of_the_settings():
    data = random_graph()
    config = small_config()
    population = vz.DualPopulation(solution_graph("cnp", data), BUDGET, PARTIAL, config)
    config.population_size = 2
    config.transfer_interval = 0
    population.initialize()
    population.advance_one_generation()
    assert population.get_feasible_population_size() == 4


@pytest.mark.parametrize("kind", ["cnp", "dcnp"])
def test_population_keeps_its_graph_alive(kind):
    data = random_graph()
    graph = solution_graph(kind, data)
    references = sys.getrefcount(graph)
    population = POPULATION_CLASS[kind](graph, BUDGET, PARTIAL, small_config())
    assert sys.getrefcount(graph) == references + 1
    del graph
    gc.collect()
    population.initialize()
    for _ in range(3):
        population.advance_one_generation()
    for solution, obj in population.get_feasible_population():
        assert obj == objective_of(kind, data, solution)


def test_time_limit_counts_from_construction():
    population, _ = make_population("cnp", max_runtime=0.05, transfer_interval=1)
    time.sleep(0.1)
    best, objective = population.initialize()
    # Only the first pair is made, unimproved; generations only count.
    assert population.get_feasible_population() == [(best, objective)]
    for _ in range(3):
        population.advance_one_generation()
    events = population.drain_iteration_events()
    assert [e.iteration for e in events] == [1, 2, 3]
    assert all(e.population_size == 1 and e.best_objective == objective for e in events)
    assert events[0].elapsed >= 0.1
    assert population.drain_exchange_events() == []


@pytest.mark.parametrize("max_runtime", [0.0, -1.0, float("nan"), 1e300, float("inf")])
def test_no_limit_and_unrepresentable_limits_never_stop_the_search(max_runtime):
    data = random_graph()
    unlimited, _ = make_population("cnp", data, transfer_interval=2)
    population, _ = make_population("cnp", data, max_runtime=max_runtime, transfer_interval=2)
    assert run(population, 4) == run(unlimited, 4)


def test_long_calls_release_the_interpreter_lock():
    """Two populations run on two threads while the main thread keeps running
    Python code; their results equal those of runs on one thread."""
    data = random_graph(n=150, extra_edges=200, seed=2)

    def heavy_population():
        graph = solution_graph("cnp", data, budget=15)
        config = small_config(population_size=16)
        config.chns.random_idle_product = 4000
        config.chns.random_max_idle_steps = 1000
        return vz.DualPopulation(graph, 15, 12, config)

    expected = run(heavy_population(), 1)
    populations = [heavy_population(), heavy_population()]
    results = [None, None]
    initialize_seconds = [0.0, 0.0]
    go = threading.Event()

    def work(index):
        go.wait()
        population = populations[index]
        start = time.perf_counter()
        population.initialize()
        initialize_seconds[index] = time.perf_counter() - start
        results[index] = run(population, 1)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    # While a worker is inside initialize() the main thread must keep getting
    # the lock: its longest pause stays far below the length of that call.
    longest_pause = 0.0
    last = time.perf_counter()
    go.set()
    while any(thread.is_alive() for thread in threads):
        now = time.perf_counter()
        longest_pause = max(longest_pause, now - last)
        last = now
    for thread in threads:
        thread.join()

    assert results == [expected, expected]
    assert longest_pause < min(initialize_seconds) / 2
