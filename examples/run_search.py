#!/usr/bin/env python3
"""Runs the two-population memetic search on one graph and prints its progress
and the best solution it found.

    python examples/run_search.py                          # a generated graph
    python examples/run_search.py graph.txt --budget 50    # adjacency-list file
    python examples/run_search.py g.dimacs --problem dcnp --distance 3 --budget 10

With no graph file the script generates a small random scale-free graph
itself. The graph's node ids must be 0 to N - 1.
"""

import argparse
import math
import random
import sys
import time
from pathlib import Path

import _vizizi as vz

DIMACS_SUFFIXES = {".dimacs", ".col", ".clq", ".dim"}


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(
        description="Memetic search for the critical node problem (CNP) or its "
        "distance-based variant (DCNP).",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter,
    )
    parser.add_argument(
        "graph", nargs="?", help="graph file; without one a random graph is generated"
    )
    parser.add_argument(
        "--format",
        choices=["dimacs", "adjacency"],
        help="file format (default: from the suffix, then from the first line)",
    )
    parser.add_argument("--problem", choices=["cnp", "dcnp"], default="cnp")
    parser.add_argument(
        "--distance", type=int, default=3, help="DCNP hop limit: pairs farther apart do not count"
    )
    parser.add_argument(
        "--budget", type=int, help="nodes to remove (default: about 5%% of the nodes)"
    )
    parser.add_argument(
        "--time-limit", type=float, default=10.0, help="seconds of search; 0 for no limit"
    )
    parser.add_argument(
        "--generations", type=int, default=0, help="stop after this many generations; 0 for no cap"
    )
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument(
        "--progress-interval", type=float, default=1.0, help="seconds between progress lines"
    )
    parser.add_argument(
        "--nodes", type=int, default=250, help="node count of the generated graph"
    )
    arguments = parser.parse_args(argv)
    if arguments.time_limit <= 0 and arguments.generations <= 0:
        parser.error("give a --time-limit or a --generations cap, or the search never ends")
    if arguments.nodes < 10:
        parser.error("--nodes must be at least 10")
    return arguments


def generated_graph(nodes, seed):
    """A sparse scale-free graph by preferential attachment: each new node
    links to one or two existing nodes chosen with probability proportional
    to their degree, which gives a few hubs whose removal cuts the graph
    apart."""
    rng = random.Random(seed)
    data = vz.ProblemData(nodes)
    data.add_edge(0, 1)
    endpoints = [0, 1]  # each node appears once per incident edge
    for node in range(2, nodes):
        targets = {rng.choice(endpoints) for _ in range(rng.choice((1, 2)))}
        for target in targets:
            data.add_edge(node, target)
            endpoints += [node, target]
    return data


def detect_format(path):
    if path.suffix.lower() in DIMACS_SUFFIXES:
        return "dimacs"
    with path.open() as file:
        for line in file:
            words = line.split()
            if words:
                return "dimacs" if words[0] in {"c", "p", "e"} else "adjacency"
    return "adjacency"


def read_graph(arguments):
    if arguments.graph is None:
        data = generated_graph(arguments.nodes, arguments.seed)
        return data, f"generated scale-free graph, seed {arguments.seed}"
    path = Path(arguments.graph)
    graph_format = arguments.format or detect_format(path)
    if graph_format == "dimacs":
        data = vz.ProblemData.read_from_dimacs_edge_file(str(path))
    else:
        data = vz.ProblemData.read_from_adjacency_list_file(str(path))
    return data, f"{path.name} ({graph_format})"


def edge_count(data):
    return sum(len(neighbours) for neighbours in data.get_adj_list()) // 2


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
        print(
            f"{event.iteration:>10} {event.elapsed:>9.1f} {event.best_objective:>14}"
            f" {self.exchanges:>9} {self.improving_exchanges:>9}",
            flush=True,
        )


def main(argv=None):
    arguments = parse_arguments(argv)
    data, description = read_graph(arguments)
    nodes = data.num_nodes()
    budget = arguments.budget if arguments.budget is not None else max(1, round(nodes * 0.05))
    if not 0 < budget < nodes:
        sys.exit(f"error: the budget must lie between 1 and {nodes - 1}")

    problem = "CNP" if arguments.problem == "cnp" else f"DCNP, at most {arguments.distance} hops"
    print(f"graph: {description}: {nodes} nodes, {edge_count(data)} edges")
    print(f"problem: {problem}, budget {budget}")

    try:
        graph = create_graph(data, arguments, budget)
    except (RuntimeError, ValueError) as error:
        sys.exit(f"error: {error}")
    config = make_config(arguments)
    # The second population keeps partial solutions of this smaller size.
    partial_budget = max(0, min(budget - 1, math.floor(budget * config.partial_ratio)))
    population_class = vz.DualPopulation if arguments.problem == "cnp" else vz.DCNPDualPopulation
    population = population_class(graph, budget, partial_budget, config)
    print(f"objective with nothing removed: {graph.get_objective_value()}")
    limit = f"{arguments.time_limit:g} s" if arguments.time_limit > 0 else "none"
    print(
        f"population {config.population_size} + {config.population_size} (partial budget "
        f"{partial_budget}), exchange every {config.transfer_interval} generations, "
        f"time limit {limit}, seed {config.seed}"
    )

    _, initial_objective = population.initialize()
    print(f"initial best objective: {initial_objective}")
    print(f"{'generation':>10} {'seconds':>9} {'best':>14} {'exchanges':>9} {'improving':>9}")

    progress = Progress(arguments.progress_interval)
    started = time.perf_counter()
    try:
        while True:
            population.advance_one_generation()
            progress.take(population)
            event = progress.last
            if 0 < arguments.generations <= event.iteration:
                break
            if 0 < arguments.time_limit <= event.elapsed:
                break
    except KeyboardInterrupt:
        print("interrupted")
    if progress.last is not None:
        progress.print_line()

    solution, objective = population.get_best_feasible_solution()
    generations = population.get_feasible_iteration_count()
    seconds = time.perf_counter() - started
    print(f"generations: {generations} ({generations / max(seconds, 1e-9):.1f} per second)")
    print(f"best objective: {objective} with {len(solution)} nodes removed")
    print(f"removed nodes: {' '.join(map(str, sorted(solution)))}")

    check = create_graph(data, arguments, budget)
    check.update_graph_by_removed_nodes(solution)
    if check.get_objective_value() != objective:
        sys.exit("error: the reported objective does not match the solution")


if __name__ == "__main__":
    main()
