"""Speed of the DCNP solution graph's incremental paths against a full rebuild.

For every benchmark graph and hop limit this script makes a solution graph,
removes `--budget` random nodes as a search would start, and times in the
same process:

- build_tree: every reach list rebuilt from scratch, the baseline;
- remove_node followed by add_node of a random node that is not removed;
- find_best_node_to_remove.

It prints how many of each run per second and how many fit in the time of
one build_tree. Only the module's public Python surface is used.

    PYTHONPATH=build/dev python benchmarks/bench_dcnp_graph.py
    PYTHONPATH=build/dev python benchmarks/bench_dcnp_graph.py --graphs power.dimacs --distances 3
"""

import argparse
import os
import random
import time
from pathlib import Path

from _vizizi import ProblemData

DEFAULT_DIR = Path(
    os.environ.get("VIZIZI_BENCHMARKS_DIR")
    or Path(__file__).resolve().parents[2] / "shared" / "benchmarks"
)
DEFAULT_GRAPHS = ["jazz.dimacs", "email.dimacs", "power.dimacs", "hep-th.dimacs", "cond-mat.dimacs"]


def rate(step, min_seconds, batch=1):
    """Calls of `step` per second, measured over at least `min_seconds`
    (and at least one batch)."""
    calls = 0
    start = time.perf_counter()
    while True:
        for _ in range(batch):
            step()
        calls += batch
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds:
            return calls / elapsed


def bench(path, distance, budget, seed, min_seconds):
    problem = ProblemData.read_from_dimacs_edge_file(str(path))
    original = problem.create_original_dcnp_graph(budget, distance, seed)
    graph = original.get_random_feasible_graph(seed)
    n = graph.get_num_nodes()

    rng = random.Random(seed)
    present = [v for v in range(n) if not graph.is_node_removed(v)]
    order = [rng.choice(present) for _ in range(4096)]
    position = 0

    def pair():
        nonlocal position
        v = order[position]
        position = (position + 1) % len(order)
        graph.remove_node(v)
        graph.add_node(v)

    for _ in range(200):  # warm-up: buffers reach their steady sizes
        pair()
    objective = graph.get_objective_value()

    builds = rate(graph.build_tree, min_seconds)
    pairs = rate(pair, min_seconds, batch=64)
    best = rate(graph.find_best_node_to_remove, min_seconds)
    assert graph.get_objective_value() == objective
    return n, objective, builds, pairs, best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--benchmarks-dir", type=Path, default=DEFAULT_DIR)
    parser.add_argument("--graphs", nargs="+", default=DEFAULT_GRAPHS)
    parser.add_argument("--distances", nargs="+", type=int, default=[2, 3])
    parser.add_argument("--budget", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--min-seconds", type=float, default=0.5)
    args = parser.parse_args()

    header = (
        f"{'graph':<16} {'k':>2} {'nodes':>6} {'objective':>10} {'build_tree/s':>12} "
        f"{'pairs/s':>10} {'x build':>8} {'best/s':>9} {'x build':>8}"
    )
    print(header)
    print("-" * len(header))
    for name in args.graphs:
        path = args.benchmarks_dir / "dcnp" / name
        for distance in args.distances:
            n, objective, builds, pairs, best = bench(
                path, distance, args.budget, args.seed, args.min_seconds
            )
            print(
                f"{path.stem:<16} {distance:>2} {n:>6} {objective:>10} {builds:>12.1f} "
                f"{pairs:>10.0f} {pairs / builds:>8.0f} {best:>9.1f} {best / builds:>8.2f}",
                flush=True,
            )
    print(
        "\nx build: operations per second divided by build_tree calls per second, "
        "i.e. how many fit in the time of one full rebuild."
    )


if __name__ == "__main__":
    main()
