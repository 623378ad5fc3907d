#!/usr/bin/env python3
"""Quality benchmark of the population search: runs it with default settings
for a fixed time on each benchmark instance and prints one line per instance
with the best objective, the best-known value, the gap, the seconds that
initialize() took and the generations per second after it.

    PYTHONPATH=build/dev .venv/bin/python benchmarks/bench_population.py --seconds 10 --limit 5

The instances are read at run time from the shared benchmark folder
($VIZIZI_BENCHMARKS_DIR, by default ../shared/benchmarks next to the
repository): for CNP the rows of cnp/instances.csv that have a graph file,
for DCNP the rows of dcnp/best_known.csv, whose best-known value is the best
upper bound.
"""

import argparse
import csv
import math
import os
import sys
import time
from pathlib import Path

import _vizizi as vz

DEFAULT_INSTANCES = Path(
    os.environ.get("VIZIZI_BENCHMARKS_DIR")
    or Path(__file__).resolve().parent.parent.parent / "shared" / "benchmarks"
)


def parse_arguments():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.ArgumentDefaultsHelpFormatter,
    )
    parser.add_argument("--seconds", type=float, default=10.0, help="time limit per instance")
    parser.add_argument("--problem", choices=["cnp", "dcnp", "both"], default="both")
    parser.add_argument(
        "--limit", type=int, default=0, help="first N instances of each problem; 0 for all"
    )
    parser.add_argument(
        "--max-nodes", type=int, default=0, help="skip graphs with more nodes; 0 for no cap"
    )
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--instances", type=Path, default=DEFAULT_INSTANCES)
    arguments = parser.parse_args()
    if arguments.seconds <= 0:
        parser.error("--seconds must be positive")
    return arguments


def cnp_instances(folder):
    with (folder / "cnp" / "instances.csv").open(newline="") as file:
        for row in csv.DictReader(file):
            if not row["file"]:
                continue
            yield {
                "name": row["name"],
                "path": folder / "cnp" / row["file"],
                "nodes": int(row["n"]),
                "budget": int(row["K"]),
                "distance": None,
                "best_known": int(row["bkv"]) if row["bkv"] else None,
                "status": row["status"],
            }


def dcnp_instances(folder):
    with (folder / "dcnp" / "best_known.csv").open(newline="") as file:
        for row in csv.DictReader(file):
            yield {
                "name": f"{row['graph']} k={row['distance']}",
                "path": folder / "dcnp" / row["file"],
                "nodes": int(row["n"]),
                "budget": int(row["budget"]),
                "distance": int(row["distance"]),
                "best_known": int(row["best_upper_bound"]),
                "status": "optimal" if row["proven_optimal"] == "1" else "best-known",
            }


def selected(instances, arguments):
    chosen = []
    for instance in instances:
        if arguments.max_nodes and instance["nodes"] > arguments.max_nodes:
            continue
        chosen.append(instance)
        if arguments.limit and len(chosen) == arguments.limit:
            break
    return chosen


def solve(instance, seconds, seed):
    """One run with default settings; returns the best objective, the
    seconds until initialize() returned and the generations per second of
    search after it."""
    if instance["distance"] is None:
        data = vz.ProblemData.read_from_adjacency_list_file(str(instance["path"]))
        graph = data.create_original_graph(instance["budget"], seed)
        population_class = vz.DualPopulation
    else:
        data = vz.ProblemData.read_from_dimacs_edge_file(str(instance["path"]))
        graph = data.create_original_dcnp_graph(instance["budget"], instance["distance"], seed)
        population_class = vz.DCNPDualPopulation

    config = vz.SolverConfig()
    config.seed = seed
    config.max_runtime = seconds
    budget = instance["budget"]
    partial_budget = max(0, min(budget - 1, math.floor(budget * config.partial_ratio)))
    started = time.perf_counter()
    population = population_class(graph, budget, partial_budget, config)
    population.initialize()
    initialized = time.perf_counter() - started

    # After the deadline a generation only counts; the generations that
    # searched are those recorded before it.
    searched, searched_until = 0, initialized
    while True:
        population.advance_one_generation()
        population.drain_exchange_events()
        events = population.drain_iteration_events()
        last = events[-1]
        if last.elapsed >= seconds:
            break
        searched, searched_until = last.iteration, last.elapsed
    _, objective = population.get_best_feasible_solution()
    rate = searched / max(searched_until - initialized, 1e-6) if searched else 0.0
    return objective, initialized, rate


def print_table(problem, instances, arguments):
    print(f"\n{problem.upper()}, {arguments.seconds:g} s per instance, seed {arguments.seed}")
    header = (
        f"{'instance':<24} {'n':>6} {'budget':>6} {'best':>10} {'best-known':>10}"
        f" {'gap %':>8} {'init s':>7} {'gen/s':>9}  status"
    )
    print(header)
    print("-" * len(header))
    gaps = []
    for instance in instances:
        objective, initialized, rate = solve(instance, arguments.seconds, arguments.seed)
        best_known = instance["best_known"]
        if best_known is None:
            gap_text = "-"
        else:
            gap = 100.0 * (objective - best_known) / best_known if best_known else 0.0
            gaps.append(gap)
            gap_text = f"{gap:.2f}"
        print(
            f"{instance['name']:<24} {instance['nodes']:>6} {instance['budget']:>6}"
            f" {objective:>10} {best_known if best_known is not None else '-':>10}"
            f" {gap_text:>8} {initialized:>7.1f} {rate:>9.1f}  {instance['status']}",
            flush=True,
        )
    if gaps:
        reached = sum(gap <= 0 for gap in gaps)
        print(
            f"mean gap {sum(gaps) / len(gaps):.2f} %, best-known reached or beaten on "
            f"{reached} of {len(gaps)}"
        )


def main():
    arguments = parse_arguments()
    if not arguments.instances.is_dir():
        sys.exit(f"error: no benchmark folder at {arguments.instances}")
    if arguments.problem in ("cnp", "both"):
        print_table("cnp", selected(cnp_instances(arguments.instances), arguments), arguments)
    if arguments.problem in ("dcnp", "both"):
        print_table("dcnp", selected(dcnp_instances(arguments.instances), arguments), arguments)


if __name__ == "__main__":
    main()
