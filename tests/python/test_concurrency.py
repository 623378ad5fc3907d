"""One object used from two threads: while a long call (run_chns,
run_dcnp_chns, initialize, advance_one_generation) works on an object, calls
from other threads on that object wait for it, and calls that could never
get their turn raise RuntimeError. Each case runs in a fresh interpreter, so
that a crash fails the test instead of ending the test run."""

import subprocess
import sys
import textwrap

import pytest
from child_prelude import COMMON

PRELUDE = COMMON + """
def chns_config(idle_steps):
    config = vz.CHNSConfig()
    config.randomize_batch_and_idle = False
    config.min_batch_size = config.max_batch_size = 4
    config.max_idle_steps = idle_steps
    return config

def in_thread(work):
    thread = threading.Thread(target=work)
    thread.start()
    return thread

def rebuilt_objective(graph):
    copy = graph.clone()
    if isinstance(copy, vz.CNP_Graph):
        copy.initialize_components_and_mapping()
    else:
        copy.build_tree()
    return copy.get_objective_value()
"""


def run_case(code, timeout=120):
    """Runs the prelude and `code` in a new interpreter; returns its output
    lines, failing on a crash or an error."""
    process = subprocess.run(
        [sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    assert process.returncode == 0, process.stderr[-3000:]
    return process.stdout.split()


def test_polling_a_population_while_another_thread_advances_it():
    out = run_case("""
        data = random_data(120, 120, 1)
        graph = data.create_original_graph(8, 3)
        population = vz.DualPopulation(graph, 8, 6, solver_config())
        population.initialize()
        done = False
        seen, batches = [], 0

        def poll():
            global batches
            while not done:
                events = population.drain_iteration_events()
                population.get_best_feasible_solution()
                population.get_feasible_population()
                graph.get_objective_value()
                seen.extend(event.iteration for event in events)
                batches += bool(events)

        poller = in_thread(poll)
        for _ in range(12):
            population.advance_one_generation()
        done = True
        poller.join()
        seen.extend(event.iteration for event in population.drain_iteration_events())
        assert seen == list(range(1, 13)), seen
        assert population.get_feasible_iteration_count() == 12
        # The poller got its turn between generations, not only at the end.
        assert batches >= 3, batches
        print("ok")
    """)
    assert out == ["ok"]


@pytest.mark.parametrize("kind", ["cnp", "dcnp"])
def test_two_searches_on_one_graph_run_one_after_the_other(kind):
    out = run_case(f"""
        data = random_data(300, 500, 2)
        if "{kind}" == "cnp":
            graph, run = data.create_original_graph(20, 4).get_random_feasible_graph(5), vz.run_chns
        else:
            graph = data.create_original_dcnp_graph(20, 2, 4).get_random_feasible_graph(5)
            run = vz.run_dcnp_chns
        config = chns_config(300)
        # The same search twice in a row: what the two threads must produce
        # together, whichever goes first.
        alone = graph.clone()
        run(alone, 7, config)
        run(alone, 7, config)

        threads = [in_thread(lambda: run(graph, 7, config)) for _ in range(2)]
        for thread in threads:
            thread.join()
        assert graph.get_removed_nodes() == alone.get_removed_nodes()
        assert graph.get_objective_value() == rebuilt_objective(graph)
        print("ok")
    """)
    assert out == ["ok"]


def test_changing_a_graph_under_search_waits_for_the_search():
    out = run_case("""
        data = random_data(1000, 2000, 3)
        graph = data.create_original_dcnp_graph(20, 2, 4).get_random_feasible_graph(5)
        result = []
        started = threading.Event()

        def search():
            started.set()
            result.append(vz.run_dcnp_chns(graph, 7, chns_config(3000)))

        node = next(v for v in range(1000) if not graph.is_node_removed(v))
        worker = in_thread(search)
        started.wait()
        time.sleep(0.05)
        begin = time.perf_counter()
        graph.remove_node(node)
        waited = time.perf_counter() - begin
        graph.add_node(node)
        worker.join()

        check = data.create_original_dcnp_graph(20, 2, 4)
        check.update_graph_by_removed_nodes(result[0].solution)
        assert check.get_objective_value() == result[0].obj_value
        assert graph.get_objective_value() == rebuilt_objective(graph)
        print(round(waited, 2))
    """)
    # The search takes about half a second on its own.
    assert float(out[0]) > 0.1


def test_changing_the_original_graph_of_an_advancing_population_waits():
    out = run_case("""
        data = random_data(500, 500, 4)
        graph = data.create_original_graph(8, 3)
        population = vz.DualPopulation(graph, 8, 6, solver_config(offspring_count=100))
        population.initialize()
        started = threading.Event()

        def advance():
            started.set()
            population.advance_one_generation()

        worker = in_thread(advance)
        started.wait()
        time.sleep(0.05)
        begin = time.perf_counter()
        graph.remove_node(0)
        waited = time.perf_counter() - begin
        # The generation was complete before the graph changed.
        assert population.get_feasible_iteration_count() == 1
        graph.add_node(0)
        worker.join()
        print(round(waited, 2))
    """)
    # The generation takes about half a second on its own.
    assert float(out[0]) > 0.1


def test_two_threads_advancing_one_population_lose_no_generation():
    out = run_case("""
        data = random_data(120, 120, 5)
        population = vz.DualPopulation(data.create_original_graph(8, 3), 8, 6, solver_config())
        population.initialize()
        threads = [in_thread(lambda: [population.advance_one_generation() for _ in range(8)])
                   for _ in range(2)]
        for thread in threads:
            thread.join()
        events = [event.iteration for event in population.drain_iteration_events()]
        assert events == list(range(1, 17)), events
        assert population.get_feasible_iteration_count() == 16
        print("ok")
    """)
    assert out == ["ok"]


def test_populations_sharing_a_graph_run_together_and_match_runs_alone():
    out = run_case("""
        data = random_data(120, 120, 6)
        graph = data.create_original_dcnp_graph(8, 2, 3)

        def run(seed):
            population = vz.DCNPDualPopulation(graph, 8, 6, solver_config(seed=seed))
            population.initialize()
            for _ in range(5):
                population.advance_one_generation()
            return population.get_feasible_population()

        alone = [run(seed) for seed in (1, 2)]
        together = [None, None]

        def work(i):
            together[i] = run(i + 1)

        threads = [in_thread(lambda i=i: work(i)) for i in range(2)]
        for thread in threads:
            thread.join()
        assert together == alone
        print("ok")
    """)
    assert out == ["ok"]


def test_a_handler_that_touches_the_busy_object_gets_runtime_error():
    # A signal handler runs on the thread whose long call holds the graph:
    # waiting for the graph would never end.
    out = run_case("""
        data = random_data(1000, 2000, 7)
        graph = data.create_original_dcnp_graph(20, 2, 4).get_random_feasible_graph(5)
        other = graph.clone()
        errors = []

        def handler(signum, frame):
            errors.append(other.get_objective_value())
            try:
                graph.get_objective_value()
            except RuntimeError as error:
                errors.append(str(error))

        signal.signal(signal.SIGINT, handler)
        threading.Timer(0.1, signal.raise_signal, (signal.SIGINT,)).start()
        config = chns_config(3000)
        result = vz.run_dcnp_chns(graph, 7, config)
        assert len(errors) == 2, errors
        assert errors[0] == other.get_objective_value()
        assert "in use by a call on this thread" in errors[1], errors
        # The search went on to its end as if nothing had happened.
        alone = other
        assert vz.run_dcnp_chns(alone, 7, config).obj_value == result.obj_value
        print("ok")
    """)
    assert out == ["ok"]


# The first long call runs on the main thread, so that a signal handler can
# run inside it while it holds its object: each case sets up the object, the
# first long call (endless until Ctrl-C), a second long call and a short
# call on the same object, and a check that the first call holds it.
WAIT_IN_LINE = {
    "run_chns": """
        graph = data.create_original_graph(20, 4).get_random_feasible_graph(5)
        first = lambda: vz.run_chns(graph, 1, chns_config(2**31 - 1))
        second = lambda: vz.run_chns(graph, 7, chns_config(20))
        short = graph.get_objective_value
    """,
    "run_dcnp_chns": """
        graph = data.create_original_dcnp_graph(20, 2, 4).get_random_feasible_graph(5)
        first = lambda: vz.run_dcnp_chns(graph, 1, chns_config(2**31 - 1))
        second = lambda: vz.run_dcnp_chns(graph, 7, chns_config(20))
        short = graph.get_objective_value
    """,
    "advance_one_generation": """
        population = vz.DualPopulation(data.create_original_graph(8, 3), 8, 6,
                                       solver_config(population_size=2**31 - 1))
        first = population.initialize
        second = population.advance_one_generation
        short = population.get_feasible_iteration_count
    """,
}


@pytest.mark.parametrize("case", WAIT_IN_LINE)
def test_calls_waiting_for_an_object_run_in_the_order_they_arrived(case):
    out = run_case("""
        import sys

        # Threads hand the interpreter lock over only where they block, so
        # that a thread seen in its call from another thread is waiting there.
        sys.setswitchinterval(1000)
        data = random_data(300, 500, 8)
    """ + WAIT_IN_LINE[case] + """
        order = []

        def in_thread(call, name):
            def run():
                call()
                order.append(name)
            thread = threading.Thread(target=run)
            thread.start()
            return thread, run.__code__

        def waits_in_its_call(thread, code):
            limit = time.monotonic() + 60
            while time.monotonic() < limit:
                frame = sys._current_frames().get(thread.ident)
                while frame is not None and frame.f_code is not code:
                    frame = frame.f_back
                if frame is not None:
                    return True
                time.sleep(0.005)
            return False

        threads = []

        def handler(signum, frame):
            # The short call fails at once inside the first call, which
            # holds the object; elsewhere the handler tries again later.
            try:
                short()
            except RuntimeError:
                pass
            else:
                threading.Timer(0.05, signal.raise_signal, (signal.SIGINT,)).start()
                return
            for call, name in [(second, "second"), (short, "short")]:
                threads.append(in_thread(call, name))
                assert waits_in_its_call(*threads[-1]), name
            raise KeyboardInterrupt

        signal.signal(signal.SIGINT, handler)
        threading.Timer(0.05, signal.raise_signal, (signal.SIGINT,)).start()
        try:
            first()
        except KeyboardInterrupt:
            pass
        for thread, _ in threads:
            thread.join()
        print(*order)
    """)
    assert out == ["second", "short"]
