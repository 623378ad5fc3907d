"""Ctrl-C during a long call: the call notices the interrupt quickly, winds
down as if its time limit had passed, leaves every object usable and raises
KeyboardInterrupt; later calls run normally. Each case runs in a fresh
interpreter that sends SIGINT to itself, so that a hang or a crash fails the
test instead of the test run."""

import subprocess
import sys
import textwrap

import pytest
from child_prelude import COMMON

PRELUDE = COMMON + """
def endless_chns():
    config = vz.CHNSConfig()
    config.randomize_batch_and_idle = False
    config.max_idle_steps = 2**31 - 1
    return config

sent = []

def interrupt_after(seconds):
    def fire():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(seconds, fire).start()

def interrupted(call):
    # Seconds from the signal to the KeyboardInterrupt.
    try:
        call()
    except KeyboardInterrupt:
        return time.perf_counter() - sent[-1]
    raise AssertionError("the call ended without KeyboardInterrupt")

data = random_data(400, 800, 1)
"""

CASES = {
    "run_chns": """
        graph = data.create_original_graph(30, 2).get_random_feasible_graph(3)
        delay = interrupted(lambda: vz.run_chns(graph, 1, endless_chns()))
        assert len(graph.get_removed_nodes()) == 30
        check = graph.clone()
        check.initialize_components_and_mapping()
        assert check.get_objective_value() == graph.get_objective_value()
        short = vz.CHNSConfig()
        short.max_idle_steps = 20
        result = vz.run_chns(graph, 1, short)
        assert result.obj_value <= graph.get_objective_value()
    """,
    "run_dcnp_chns": """
        graph = data.create_original_dcnp_graph(30, 2, 2).get_random_feasible_graph(3)
        delay = interrupted(lambda: vz.run_dcnp_chns(graph, 1, endless_chns()))
        assert len(graph.get_removed_nodes()) == 30
        check = graph.clone()
        check.build_tree()
        assert check.get_objective_value() == graph.get_objective_value()
        short = vz.CHNSConfig()
        short.max_idle_steps = 20
        result = vz.run_dcnp_chns(graph, 1, short)
        assert result.obj_value <= graph.get_objective_value()
    """,
    "initialize": """
        graph = data.create_original_dcnp_graph(30, 2, 2)
        config = solver_config(population_size=10**6, transfer_interval=1)
        population = vz.DCNPDualPopulation(graph, 30, 25, config)
        delay = interrupted(population.initialize)
        size = population.get_feasible_population_size()
        assert size >= 1
        best = population.get_best_feasible_solution()
        assert len(best[0]) == 30
        population.advance_one_generation()
        assert population.get_feasible_iteration_count() == 1
        assert population.get_feasible_population_size() > size  # the offspring joined
        assert [e.iteration for e in population.drain_iteration_events()] == [1]
    """,
    "advance_one_generation": """
        graph = data.create_original_graph(30, 2)
        population = vz.DualPopulation(graph, 30, 25, solver_config(transfer_interval=1))
        population.initialize()
        config = solver_config(offspring_count=10**6, transfer_interval=1)
        endless = vz.DualPopulation(graph, 30, 25, config)
        endless.initialize()
        delay = interrupted(endless.advance_one_generation)
        # The generation counts and is recorded, with no exchange, as after
        # the time limit.
        assert endless.get_feasible_iteration_count() == 1
        assert [e.iteration for e in endless.drain_iteration_events()] == [1]
        assert endless.drain_exchange_events() == []
        assert endless.get_feasible_population_size() == 4
        # The other population, and the graph they share, work on.
        population.advance_one_generation()
        assert len(population.drain_exchange_events()) == 1
        assert graph.get_objective_value() >= 0
    """,
}


@pytest.mark.parametrize("call", list(CASES))
def test_ctrl_c_ends_a_long_call_quickly_and_leaves_objects_usable(call):
    code = PRELUDE + "interrupt_after(0.3)\n" + textwrap.dedent(CASES[call]) + "print(delay)\n"
    process = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=60)
    assert process.returncode == 0, process.stderr[-3000:]
    # Noticed within a tenth of a second on a quiet machine; the bound
    # leaves room for a loaded one.
    assert float(process.stdout) < 1.0


def test_ctrl_c_ends_a_wait_for_a_busy_object():
    code = PRELUDE + textwrap.dedent("""
        graph = data.create_original_dcnp_graph(30, 2, 2).get_random_feasible_graph(3)
        config = endless_chns()
        config.max_idle_steps = 3000
        worker = threading.Thread(target=lambda: vz.run_dcnp_chns(graph, 1, config))
        worker.start()
        time.sleep(0.1)
        interrupt_after(0.2)
        delay = interrupted(graph.get_objective_value)
        worker.join()
        graph.get_objective_value()
        print(delay)
    """)
    process = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=60)
    assert process.returncode == 0, process.stderr[-3000:]
    assert float(process.stdout) < 1.0


def test_a_handler_that_does_not_raise_lets_the_call_go_on():
    code = PRELUDE + textwrap.dedent("""
        graph = data.create_original_graph(30, 2).get_random_feasible_graph(3)
        config = endless_chns()
        config.max_idle_steps = 2000
        alone = graph.clone()
        expected = vz.run_chns(alone, 1, config)
        handled = []
        signal.signal(signal.SIGINT, lambda signum, frame: handled.append(time.perf_counter()))
        interrupt_after(0.1)
        result = vz.run_chns(graph, 1, config)
        assert (result.solution, result.obj_value) == (expected.solution, expected.obj_value)
        assert graph.get_removed_nodes() == alone.get_removed_nodes()
        print(handled[0] - sent[0])
    """)
    process = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=60)
    assert process.returncode == 0, process.stderr[-3000:]
    # The handler ran during the search, not after it.
    assert float(process.stdout) < 0.2
