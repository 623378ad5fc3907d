"""Speed of the CNP solution graph's incremental moves against full recounts.

For each benchmark graph and its published budget K, two solution states are
timed: K nodes removed at random (a fresh random completion, where most
nodes still sit in one giant component) and the K nodes of highest degree
removed (closer to the fragmented states a search spends its time in). On
each state:
  - remove/re-insert pairs: remove_node(v) then add_node(v) for random v that
    are not removed, each pair leaving the objective as it was;
  - full recounts: initialize_components_and_mapping(), which recomputes every
    component and the objective from scratch.
The ratio says how many pairs cost as much as one full recount. A removal
re-explores the rest of the node's component, so the ratio is near 1 while a
giant component holds most nodes and grows as the components shrink. Both go
through the Python binding; the rate of a trivial bound call is printed as
the baseline overhead that every call carries.

Usage:
  PYTHONPATH=build/dev .venv/bin/python benchmarks/bench_cnp_graph.py [graph ...]
Graphs are paths below <benchmarks>/cnp (default: a mix of sizes); the
benchmarks folder is $VIZIZI_BENCHMARKS_DIR or ../shared/benchmarks.
"""

import argparse
import csv
import os
import random
import time
from pathlib import Path

from _vizizi import ProblemData

DEFAULT_GRAPHS = [
    "realworld/Ecoli.txt",
    "synthetic/ErdosRenyi_n2500.txt",
    "realworld/powergrid.txt",
    "realworld/facebook.txt",
    "realworld/hepth.txt",
    "realworld/condmat.txt",
]


def benchmarks_dir():
    configured = os.environ.get("VIZIZI_BENCHMARKS_DIR")
    if configured:
        return Path(configured)
    return Path(__file__).resolve().parents[1].parent / "shared" / "benchmarks"


def budgets(cnp_dir):
    with open(cnp_dir / "instances.csv", newline="") as table:
        return {row["file"]: int(row["K"]) for row in csv.DictReader(table) if row["file"]}


def rate(action, seconds):
    """Calls of `action` per second, repeated for at least `seconds`."""
    calls = 0
    start = time.perf_counter()
    elapsed = 0.0
    while elapsed < seconds:
        calls += action()
        elapsed = time.perf_counter() - start
    return calls / elapsed


def top_degree_nodes(data, count):
    adjacency = data.get_adj_list()
    by_degree = sorted(range(data.num_nodes()), key=lambda v: (-len(adjacency[v]), v))
    return set(by_degree[:count])


def measure(graph, seconds, seed):
    """Pairs per second, recounts per second and bound calls per second."""
    objective = graph.get_objective_value()
    chooser = random.Random(seed)
    kept = [v for v in range(graph.get_num_nodes()) if not graph.is_node_removed(v)]
    nodes = [chooser.choice(kept) for _ in range(2000)]

    def pairs():
        remove, add = graph.remove_node, graph.add_node
        for v in nodes:
            remove(v)
            add(v)
        return len(nodes)

    def recounts():
        graph.initialize_components_and_mapping()
        return 1

    def trivial_calls():
        value = graph.get_objective_value
        for _ in range(2000):
            value()
        return 2000

    pairs()  # warm up the graph's reused storage
    pair_rate = rate(pairs, seconds)
    recount_rate = rate(recounts, seconds)
    call_rate = rate(trivial_calls, seconds / 4)
    assert graph.get_objective_value() == objective
    return pair_rate, recount_rate, call_rate


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("graphs", nargs="*", default=DEFAULT_GRAPHS)
    parser.add_argument("--seconds", type=float, default=1.0, help="time per measurement")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    cnp_dir = benchmarks_dir() / "cnp"
    known_budgets = budgets(cnp_dir)
    header = (
        f"{'graph':31} {'nodes':>6} {'K':>5} {'removed':>10} {'objective':>10} "
        f"{'pairs/s':>9} {'recounts/s':>10} {'ratio':>7} {'calls/s':>9}"
    )
    print(header)
    print("-" * len(header))
    for name in args.graphs:
        data = ProblemData.read_from_adjacency_list_file(str(cnp_dir / name))
        budget = known_budgets.get(name, 0)
        original = data.create_original_graph(budget, args.seed)
        states = {"at random": original.get_random_feasible_graph(args.seed)}
        top = original.clone()
        top.update_graph_by_removed_nodes(top_degree_nodes(data, budget))
        states["top degree"] = top
        for state, graph in states.items():
            pair_rate, recount_rate, call_rate = measure(graph, args.seconds, args.seed)
            print(
                f"{name:31} {data.num_nodes():6d} {budget:5d} {state:>10} "
                f"{graph.get_objective_value():10d} {pair_rate:9.0f} {recount_rate:10.1f} "
                f"{pair_rate / recount_rate:7.1f} {call_rate:9.0f}"
            )


if __name__ == "__main__":
    main()
