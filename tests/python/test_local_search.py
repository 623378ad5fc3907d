import random
import threading
import time

import pytest

from _vizizi import CHNSConfig, CNP_Graph, DCNP_Graph, LocalSearchResult, ProblemData, SolverConfig
from _vizizi import run_chns, run_dcnp_chns


def random_data(nodes, edges, seed):
    rng = random.Random(seed)
    data = ProblemData(nodes)
    for v in range(nodes):
        data.add_node(v)
    for _ in range(edges):
        u, v = rng.randrange(nodes), rng.randrange(nodes)
        if u != v:
            data.add_edge(u, v)
    return data


def cnp_start(data, budget, seed=3):
    return data.create_original_graph(budget, seed).get_random_feasible_graph(seed)


def dcnp_start(data, budget, seed=3):
    return data.create_original_dcnp_graph(budget, 2, seed).get_random_feasible_graph(seed)


KINDS = [(run_chns, cnp_start), (run_dcnp_chns, dcnp_start)]
IDS = ["cnp", "dcnp"]


def quick_config():
    config = CHNSConfig()
    config.random_batch_max = 6
    config.random_idle_product = 200
    return config


@pytest.mark.parametrize("run, start", KINDS, ids=IDS)
def test_search_improves_in_place_and_reports_its_best(run, start):
    graph = start(random_data(150, 300, 1), 12)
    entry = graph.get_objective_value()
    removed = len(graph.get_removed_nodes())
    result = run(graph, 9, quick_config())
    assert isinstance(result, LocalSearchResult)
    assert isinstance(result.solution, set) and len(result.solution) == removed
    assert result.obj_value <= entry
    assert len(graph.get_removed_nodes()) == removed
    check = graph.clone()
    check.update_graph_by_removed_nodes(result.solution)
    assert check.get_objective_value() == result.obj_value


@pytest.mark.parametrize("run, start", KINDS, ids=IDS)
def test_search_on_a_clone_leaves_the_source_untouched(run, start):
    graph = start(random_data(100, 200, 2), 8)
    removed = graph.get_removed_nodes()
    copy = graph.clone()
    run(graph=copy, seed=4, config=quick_config())
    assert graph.get_removed_nodes() == removed


@pytest.mark.parametrize("run, start", KINDS, ids=IDS)
def test_same_state_seed_and_settings_give_the_same_search(run, start):
    graph = start(random_data(120, 250, 3), 10)
    a, b = graph.clone(), graph.clone()
    ra, rb = run(a, 5, quick_config()), run(b, 5, quick_config())
    assert (ra.solution, ra.obj_value) == (rb.solution, rb.obj_value)
    assert a.get_removed_nodes() == b.get_removed_nodes()


@pytest.mark.parametrize("run, start", KINDS, ids=IDS)
@pytest.mark.parametrize(
    "settings, message",
    [
        (dict(random_batch_min=5, random_batch_max=4), "max must be positive"),
        (dict(random_batch_min=0), "random_batch_min"),
        (dict(randomize_batch_and_idle=False, batch_idle_threshold=0), "batch_idle_threshold"),
    ],
)
def test_settings_without_a_schedule_raise_value_error(run, start, settings, message):
    graph = start(random_data(40, 80, 4), 4)
    removed = graph.get_removed_nodes()
    config = CHNSConfig()
    for name, value in settings.items():
        setattr(config, name, value)
    with pytest.raises(ValueError, match=message):
        run(graph, 1, config)
    assert graph.get_removed_nodes() == removed


def test_argument_types():
    data = random_data(20, 30, 5)
    cnp, dcnp = cnp_start(data, 3), dcnp_start(data, 3)
    for call in [
        lambda: run_chns(dcnp, 1, CHNSConfig()),
        lambda: run_dcnp_chns(cnp, 1, CHNSConfig()),
        lambda: run_chns(cnp, 1, SolverConfig()),
        lambda: run_chns(None, 1, CHNSConfig()),
        lambda: run_chns(cnp, 2**31, CHNSConfig()),
    ]:
        with pytest.raises(TypeError):
            call()


def test_empty_graphs_return_their_entry_state():
    for run, graph in [(run_chns, CNP_Graph()), (run_dcnp_chns, DCNP_Graph())]:
        result = run(graph, 1, CHNSConfig())
        assert (result.solution, result.obj_value) == (set(), 0)


def slow_config():
    config = CHNSConfig()
    config.randomize_batch_and_idle = False
    config.min_batch_size = config.max_batch_size = 4
    config.max_idle_steps = 400
    return config


@pytest.mark.parametrize("run, start", KINDS, ids=IDS)
def test_two_searches_on_two_threads_match_their_results_alone(run, start):
    graphs = [start(random_data(300, 700, s), 20, s) for s in (11, 12)]
    alone = []
    for graph in graphs:
        copy = graph.clone()
        result = run(copy, 8, slow_config())
        alone.append((result.solution, result.obj_value, copy.get_removed_nodes()))

    copies = [graph.clone() for graph in graphs]
    together = [None, None]

    def work(i):
        result = run(copies[i], 8, slow_config())
        together[i] = (result.solution, result.obj_value, copies[i].get_removed_nodes())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone


def test_other_threads_run_while_a_search_runs():
    graph = cnp_start(random_data(2000, 5000, 13), 100)
    config = slow_config()
    config.max_idle_steps = 1000
    ticks = 0
    done = threading.Event()

    def count():
        nonlocal ticks
        while not done.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.01)
    before = ticks
    run_chns(graph, 1, config)
    during = ticks - before
    done.set()
    counter.join()
    # With the lock held through the search the counter could not tick while
    # it runs; this search takes well over a tenth of a second.
    assert during >= 3


SEARCH_IN_A_PROCESS = """
import random, sys
from _vizizi import ProblemData, CHNSConfig, run_chns, run_dcnp_chns
rng = random.Random(21)
data = ProblemData(200)
for v in range(200):
    data.add_node(v)
for _ in range(450):
    u, v = rng.randrange(200), rng.randrange(200)
    if u != v:
        data.add_edge(u, v)
config = CHNSConfig()
config.random_batch_max = 8
for graph, run in [(data.create_original_graph(15, 4), run_chns),
                   (data.create_original_dcnp_graph(15, 2, 4), run_dcnp_chns)]:
    graph = graph.get_random_feasible_graph(6)
    result = run(graph, 9, config)
    print(sorted(result.solution), result.obj_value, sorted(graph.get_removed_nodes()))
"""


def test_same_search_across_processes():
    import subprocess
    import sys

    outputs = [
        subprocess.run([sys.executable, "-c", SEARCH_IN_A_PROCESS], check=True,
                       capture_output=True, text=True).stdout
        for _ in range(2)
    ]
    assert outputs[0] == outputs[1] and outputs[0].count("\n") == 2
