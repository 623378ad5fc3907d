#!/usr/bin/env python3
"""Runs the two-population memetic search on one graph and prints its progress
and the best solution it found.

    python examples/run_search.py                          # a generated graph
    python examples/run_search.py graph.txt --budget 50    # adjacency-list file
    python examples/run_search.py g.dimacs --problem dcnp --distance 3 --budget 10

With no graph file the script generates a small random scale-free graph
itself. Node ids must start at 0: a DIMACS file numbered from 1 gets an extra
node 0 without edges, and an adjacency list numbered from 1 is refused.
"""

import argparse
import math
import os
import random
import signal
import sys
import time
from pathlib import Path

try:
    import _vizizi as vz
except ModuleNotFoundError:
    # Reported once the arguments are parsed, so that --help and argument
    # errors work without the module.
    vz = None

DIMACS_SUFFIXES = {".dimacs", ".col", ".clq", ".dim"}
FORMAT_NAMES = {"dimacs": "a DIMACS edge file", "adjacency": "an adjacency-list file"}
DEFAULT_DISTANCE = 3
DEFAULT_NODES = 250
# Exit status after Ctrl-C: 128 + SIGINT, as shells report it.
INTERRUPTED = 128 + signal.SIGINT
# The module's integers are 32-bit signed.
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
# The generated graph is connected: n nodes connect n(n - 1) / 2 pairs, which
# fit the search's count for CNP up to this n (65,537 nodes connect 2**31 + 32,768).
CNP_MAX_NODES = 65536


def whole_number(lowest, highest=INT_MAX):
    """An argparse type: a whole number from lowest to highest. A value out
    of range is refused in argparse's one-line error naming the option,
    rather than failing later inside the module."""

    def convert(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
        if value < lowest:
            raise argparse.ArgumentTypeError(f"must be at least {lowest}, not {value}")
        if value > highest:
            raise argparse.ArgumentTypeError(f"must be at most {highest}, not {value}")
        return value

    return convert


def seconds(zero_allowed):
    """An argparse type: a finite number of seconds, above 0, or also 0 when
    zero_allowed. NaN and infinity are refused: NaN compares false with
    every limit, so a run limited by it would never end."""
    wanted = "0 or more" if zero_allowed else "more than 0"

    def convert(text):
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
        if not math.isfinite(value) or value < 0 or (value == 0 and not zero_allowed):
            raise argparse.ArgumentTypeError(
                f"must be a finite number of seconds, {wanted}, not {text}"
            )
        return value

    return convert


def build_parser():
    parser = argparse.ArgumentParser(
        description="Memetic search for the critical node problem (CNP) or its "
        "distance-based variant (DCNP)."
    )
    parser.add_argument(
        "graph",
        nargs="?",
        help="graph file, a DIMACS edge file or a count-prefixed adjacency list; "
        "without one a random graph is generated",
    )
    parser.add_argument(
        "--format",
        choices=["dimacs", "adjacency"],
        help="format of the graph file (default: dimacs for the suffixes "
        f"{', '.join(sorted(DIMACS_SUFFIXES))}, else guessed from the first line)",
    )
    parser.add_argument(
        "--problem",
        choices=["cnp", "dcnp"],
        default="cnp",
        help="cnp counts the node pairs left connected, dcnp only those joined "
        "within --distance hops (default: %(default)s)",
    )
    parser.add_argument(
        "--distance",
        type=whole_number(1),
        help="dcnp only: the hop limit; pairs farther apart do not count "
        f"(default: {DEFAULT_DISTANCE})",
    )
    parser.add_argument(
        "--budget",
        type=whole_number(1),
        help="nodes to remove (default: 5%% of the nodes, at least 1)",
    )
    parser.add_argument(
        "--time-limit",
        type=seconds(zero_allowed=True),
        default=10.0,
        help="seconds of search, the setup included; 0 for no limit (default: %(default)s)",
    )
    parser.add_argument(
        "--generations",
        type=whole_number(0),
        default=0,
        help="stop after this many generations; 0 for no cap (default: %(default)s)",
    )
    parser.add_argument(
        "--seed",
        type=whole_number(INT_MIN),
        default=1,
        help="seed of the search, and of the generated graph (default: %(default)s)",
    )
    parser.add_argument(
        "--progress-interval",
        type=seconds(zero_allowed=False),
        default=1.0,
        help="seconds between progress lines (default: %(default)s)",
    )
    parser.add_argument(
        "--nodes",
        type=whole_number(10),
        help=f"generated graph only: its node count, at most {CNP_MAX_NODES} for cnp "
        f"(default: {DEFAULT_NODES})",
    )
    return parser


def parse_arguments(argv=None):
    parser = build_parser()
    arguments = parser.parse_args(argv)
    # Options that do not apply are refused rather than silently ignored.
    if arguments.distance is not None and arguments.problem != "dcnp":
        parser.error("--distance applies to --problem dcnp only")
    if arguments.graph is None and arguments.format is not None:
        parser.error("--format applies to a graph file only")
    if arguments.graph is not None and arguments.nodes is not None:
        parser.error("--nodes applies to the generated graph only, not to a graph file")
    if arguments.distance is None:
        arguments.distance = DEFAULT_DISTANCE
    if arguments.nodes is None:
        arguments.nodes = DEFAULT_NODES
    if arguments.problem == "cnp" and arguments.nodes > CNP_MAX_NODES:
        # Refused at once, rather than after building a graph that the
        # search cannot take.
        parser.error(
            f"argument --nodes: must be at most {CNP_MAX_NODES} for cnp, not {arguments.nodes}: "
            f"a connected graph of more nodes has more than {INT_MAX} pairs to count"
        )
    if arguments.time_limit == 0 and arguments.generations == 0:
        parser.error("give a --time-limit or a --generations cap, or the search never ends")
    return arguments


def fail(message, status=2):
    """Ends the script with one line on standard error and by default exit
    status 2, as argparse does for bad arguments."""
    print(f"{Path(sys.argv[0]).name}: error: {message}", file=sys.stderr)
    sys.exit(status)


def generated_graph(nodes, seed):
    """A sparse scale-free graph by preferential attachment: each new node
    links to one or two existing nodes chosen with probability proportional
    to their degree, which gives a few hubs whose removal cuts the graph
    apart. Returns the graph and its edge count."""
    rng = random.Random(seed)
    data = vz.ProblemData(nodes)
    data.add_edge(0, 1)
    endpoints = [0, 1]  # each node appears once per incident edge
    for node in range(2, nodes):
        targets = {rng.choice(endpoints) for _ in range(rng.choice((1, 2)))}
        for target in targets:
            data.add_edge(node, target)
            endpoints += [node, target]
    return data, len(endpoints) // 2


def detect_format(path, head):
    """dimacs for a known suffix or a first word c, p or e; else adjacency."""
    if path.suffix.lower() in DIMACS_SUFFIXES:
        return "dimacs"
    for line in head.splitlines():
        words = line.split()
        if words:
            return "dimacs" if words[0] in {b"c", b"p", b"e"} else "adjacency"
    return "adjacency"


def read_graph(arguments):
    """The input graph, its edge count and a description of it. A file that
    cannot be used ends the script with one line that names it and the
    likely cause."""
    if arguments.graph is None:
        data, edges = generated_graph(arguments.nodes, arguments.seed)
        return data, edges, f"generated scale-free graph, seed {arguments.seed}"
    path = Path(arguments.graph)
    try:
        with path.open("rb") as file:
            head = file.read(4096)
    except FileNotFoundError:
        fail(f"{path}: no such file")
    except IsADirectoryError:
        fail(f"{path}: is a directory, not a graph file")
    except OSError as error:
        fail(f"{path}: cannot be read ({error.strerror})")
    graph_format = arguments.format or detect_format(path, head)
    other = "adjacency" if graph_format == "dimacs" else "dimacs"
    wrong_format = f"is it {FORMAT_NAMES[other]}? Try --format {other}"
    reader = (
        vz.ProblemData.read_from_dimacs_edge_file
        if graph_format == "dimacs"
        else vz.ProblemData.read_from_adjacency_list_file
    )
    try:
        data = reader(str(path))
    except (RuntimeError, ValueError) as error:
        fail(f"{path}: not readable as {FORMAT_NAMES[graph_format]} ({error}); {wrong_format}")
    edges = edge_count(data)
    if edges == 0:
        fail(f"{path}: no edges read as {FORMAT_NAMES[graph_format]}; {wrong_format}")
    return data, edges, f"{path.name} ({graph_format})"


def edge_count(data):
    try:
        adjacency = data.get_adj_list()
    except (RuntimeError, TypeError):
        # The copy of the graph into Python sets fails only for lack of
        # memory, which the module reports as MemoryError, as RuntimeError
        # (a set not allocated) or as TypeError (a list not converted).
        raise MemoryError from None
    return sum(len(neighbours) for neighbours in adjacency) // 2


def create_graph(data, arguments, budget):
    """The original graph of the search; it carries the full budget."""
    if arguments.problem == "cnp":
        return data.create_original_graph(budget, arguments.seed)
    return data.create_original_dcnp_graph(budget, arguments.distance, arguments.seed)


def make_config(arguments):
    config = vz.SolverConfig()
    config.seed = arguments.seed
    config.display_interval = arguments.progress_interval
    if arguments.time_limit > 0:
        config.max_runtime = arguments.time_limit
    return config


class Progress:
    """Collects the drained records and prints one line per interval."""

    def __init__(self, interval):
        self.interval = interval
        self.next_report = interval
        self.exchanges = 0
        self.improving_exchanges = 0
        self.last = None
        self.printed = None

    def take(self, population):
        for event in population.drain_exchange_events():
            self.exchanges += 1
            self.improving_exchanges += event.report.first_population_improved_best
        for event in population.drain_iteration_events():
            self.last = event
            if event.elapsed >= self.next_report:
                self.print_line()
                while self.next_report <= event.elapsed:
                    self.next_report += self.interval

    def print_line(self):
        event = self.last
        if event is self.printed:
            return
        self.printed = event
        print(f"{event.iteration:>10} {event.elapsed:>9.1f} {event.best_objective:>14}", flush=True)


def main(argv=None):
    arguments = parse_arguments(argv)
    if vz is None:
        fail(
            f"the module _vizizi is not installed for {sys.executable} (Python "
            f"{sys.version_info.major}.{sys.version_info.minor}); use the project's "
            ".venv/bin/python, or bash scripts/run-example.sh, which installs it",
            status=1,
        )
    try:
        return search(arguments)
    except MemoryError:
        # Reported below, once this clause has ended: that drops the
        # traceback, and with it the graphs half built in its frames, which
        # hold the memory that writing the message needs.
        pass
    if arguments.graph is None:
        fail(
            f"the generated graph of {arguments.nodes} nodes is too large for this "
            "machine's memory"
        )
    fail(
        f"{arguments.graph}: too large for this machine's memory (node ids are used as "
        "written: an id N means N + 1 nodes or more)"
    )


def search(arguments):
    data, edges, description = read_graph(arguments)
    nodes = data.num_nodes()
    budget = arguments.budget if arguments.budget is not None else max(1, round(nodes * 0.05))
    if not 0 < budget < nodes:
        fail(f"argument --budget: must lie between 1 and {nodes - 1} for this graph, not {budget}")

    if arguments.problem == "cnp":
        problem, pairs = "CNP", "node pairs left connected"
    else:
        problem = f"DCNP, at most {arguments.distance} hops"
        pairs = f"node pairs left within {arguments.distance} hops"
    print(f"graph: {description}: {nodes} nodes, {edges} edges")
    print(f"problem: {problem}, budget {budget}")

    setup_started = time.perf_counter()
    source = arguments.graph or "the generated graph"
    try:
        graph = create_graph(data, arguments, budget)
    except OverflowError as error:
        fail(f"{source}: too large for the search: {error}")
    except ValueError:
        fail(
            f"{source}: the node ids are not exactly 0 to {nodes - 1} (numbered from 1, or "
            "with gaps?); the search needs them numbered from 0"
        )
    config = make_config(arguments)
    # The second population keeps partial solutions of this smaller size.
    partial_budget = max(0, min(budget - 1, math.floor(budget * config.partial_ratio)))
    population_class = vz.DualPopulation if arguments.problem == "cnp" else vz.DCNPDualPopulation
    # The population's clock, and with it the time limit, starts here.
    population = population_class(graph, budget, partial_budget, config)
    print(f"objective with nothing removed: {graph.get_objective_value()}")
    limit = f"{arguments.time_limit:g} s" if arguments.time_limit > 0 else "none"
    print(
        f"population {config.population_size} + {config.population_size} (partial budget "
        f"{partial_budget}), exchange every {config.transfer_interval} generations, "
        f"time limit {limit}, seed {config.seed}"
    )

    progress = Progress(arguments.progress_interval)
    interrupted = False
    setup_seconds = None
    search_started = None
    try:
        print(
            f"initializing: a local search on each of {2 * config.population_size} "
            "random solutions ...",
            flush=True,
        )
        initialize_started = time.perf_counter()
        _, initial_objective = population.initialize()
        search_started = time.perf_counter()
        setup_seconds = search_started - setup_started
        print(
            f"initial best objective: {initial_objective} "
            f"(initialize() took {search_started - initialize_started:.1f} s)"
        )
        print(f"best: fewest {pairs} so far; seconds: since the population was built")
        print(f"{'generation':>10} {'seconds':>9} {'best':>14}")
        while True:
            population.advance_one_generation()
            progress.take(population)
            event = progress.last
            if 0 < arguments.generations <= event.iteration:
                break
            if 0 < arguments.time_limit <= event.elapsed:
                break
    except KeyboardInterrupt:
        # The module's calls end as if their time limit had passed and
        # leave the population usable: its best solution is reported below.
        interrupted = True
        print("interrupted")
    search_ended = time.perf_counter()
    if progress.last is not None:
        progress.print_line()
    if population.get_feasible_population_size() == 0:  # interrupted before initialize()
        return INTERRUPTED

    solution, objective = population.get_best_feasible_solution()
    generations = population.get_feasible_iteration_count()
    if setup_seconds is None:  # interrupted during initialize()
        setup_seconds, search_started = search_ended - setup_started, search_ended
    search_seconds = search_ended - search_started
    print(f"setup: {setup_seconds:.2f} s (solution graph, populations and initialize())")
    print(
        f"search: {generations} generations in {search_seconds:.2f} s "
        f"({generations / max(search_seconds, 1e-9):.1f} per second)"
    )
    print(
        f"exchanges: {progress.exchanges} best partial solutions completed and offered, "
        f"{progress.improving_exchanges} of them improved the best"
    )
    print(f"best objective: {objective} with {len(solution)} nodes removed")
    print(f"removed nodes: {' '.join(map(str, sorted(solution)))}")

    check = create_graph(data, arguments, budget)
    check.update_graph_by_removed_nodes(solution)
    if check.get_objective_value() != objective:
        sys.exit("error: the reported objective does not match the solution")
    return INTERRUPTED if interrupted else 0


def run_command():
    """Runs main() as a command. Ctrl-C ends it with exit status 130
    (128 + SIGINT), after the best solution found so far when there is one.
    When the reader of the output goes away early (`run_search.py | head`),
    the run ends quietly with exit status 141 (128 + SIGPIPE). Both are the
    statuses that a shell reports for a command stopped by the signal. Output
    that cannot be written otherwise (`> /dev/full`) ends the run with one
    line on standard error and exit status 1."""
    try:
        try:
            status = main()
        except KeyboardInterrupt:  # outside the search: no solution to show
            print("interrupted")
            status = INTERRUPTED
        finally:
            # Output still buffered is written here, so that a closed pipe
            # is noticed inside this try.
            sys.stdout.flush()
    except BrokenPipeError:
        # The interpreter flushes standard output once more at exit; the
        # rest goes to the null device instead of failing again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        status = 128 + signal.SIGPIPE
    except OSError as error:
        # Standard output cannot be written, on a full disk say; the flush at
        # exit goes to the null device as above.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        fail(f"cannot write the output: {error.strerror}", status=1)
    sys.exit(status)


if __name__ == "__main__":
    run_command()
