#!/usr/bin/env python3
"""Local-search speed of two dcnp_benchmark binaries (an old and a new build)
on the DCNP graphs, to check that the new one is no slower anywhere.

Both binaries run `--what search --seconds S`: one local search per graph and
hop limit, stopped after the iterations begun within S seconds. Since the two
builds then stop at different iterations, the table compares iterations per
second (the best of --repeat runs, old and new taking turns), and compares the
objective and the two fingerprints (solution and final state) only where an
old and a new run stopped at the same iteration, which is always the case for
searches that end on their own within S seconds. Those take milliseconds on the
small graphs, where one run's rate is noisy: use --repeat 3 or more before
reading anything into a ratio.

The binaries are built with `bash benchmarks/dcnp_benchmark.sh` (into
build/bench/dcnp_benchmark) in each checkout. The graphs are read from the
shared benchmark folder ($VIZIZI_BENCHMARKS_DIR, by default
../shared/benchmarks next to the repository).

    .venv/bin/python benchmarks/compare_dcnp_benchmark.py \\
        ../old/build/bench/dcnp_benchmark build/bench/dcnp_benchmark --seconds 2
    .venv/bin/python benchmarks/compare_dcnp_benchmark.py OLD NEW \\
        --graphs USAir,email --distances 4,5 --seconds 1 --repeat 3
"""

import argparse
import os
import subprocess
import sys
from pathlib import Path

DEFAULT_BENCHMARKS = Path(
    os.environ.get("VIZIZI_BENCHMARKS_DIR")
    or Path(__file__).resolve().parents[2] / "shared" / "benchmarks"
)


def run_binary(binary, arguments, distance):
    """One run of a binary at one hop limit: {graph: (seconds, iterations,
    objective, solution, final state)}."""
    command = [
        str(binary), str(arguments.benchmarks_dir), "--what", "search",
        "--seconds", str(arguments.seconds), "--graphs", arguments.graphs,
        "--distances", str(distance),
    ]
    try:
        process = subprocess.run(command, capture_output=True, text=True,
                                 timeout=arguments.timeout)
    except subprocess.TimeoutExpired:
        sys.exit(f"error: {binary} ran past {arguments.timeout:g} s at k={distance}")
    if process.returncode != 0:
        sys.exit(f"error: {binary} exited with {process.returncode}: {process.stderr.strip()}")
    runs = {}
    for line in process.stdout.splitlines()[1:]:  # the first line is the header
        graph, _, k, seconds, iterations, objective, solution, state = line.split()
        if int(k) != distance:
            sys.exit(f"error: unexpected line from {binary}: {line}")
        runs[graph] = (float(seconds), int(iterations), int(objective), solution, state)
    return runs


def agreement(old_runs, new_runs):
    """'same' or 'DIFF' over the old and new runs that stopped at the same
    iteration, with that iteration count; '-' when no two did."""
    verdict = "-"
    for old in old_runs:
        for new in new_runs:
            if old[1] == new[1]:
                if old[2:] != new[2:]:
                    return f"DIFF at {old[1]}"
                verdict = f"same at {old[1]}"
    return verdict


def parse_arguments():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("old", type=Path, help="the old dcnp_benchmark binary")
    parser.add_argument("new", type=Path, help="the new dcnp_benchmark binary")
    parser.add_argument("--seconds", type=float, default=1.0,
                        help="seconds of local search per graph and hop limit (default: %(default)s)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs of each binary; the best iterations per second counts "
                             "(default: %(default)s)")
    parser.add_argument("--graphs", default="all",
                        help="graphs, comma-separated, or all (default: %(default)s)")
    parser.add_argument("--distances", default="2,3,4,5",
                        help="hop limits, comma-separated (default: %(default)s)")
    parser.add_argument("--benchmarks-dir", type=Path, default=DEFAULT_BENCHMARKS,
                        help="the shared benchmark folder, with dcnp/ (default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=3600.0,
                        help="seconds before one run of a binary is given up "
                             "(default: %(default)s)")
    arguments = parser.parse_args()
    if not arguments.seconds > 0:
        parser.error("--seconds must be positive")
    if arguments.repeat < 1:
        parser.error("--repeat must be at least 1")
    try:
        arguments.distances = [int(part) for part in arguments.distances.split(",") if part]
    except ValueError:
        parser.error("--distances takes integers")
    for binary in (arguments.old, arguments.new):
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary} is not an executable")
    return arguments


def main():
    arguments = parse_arguments()
    if not (arguments.benchmarks_dir / "dcnp").is_dir():
        print(f"no DCNP benchmark graphs at {arguments.benchmarks_dir} "
              "(set VIZIZI_BENCHMARKS_DIR or --benchmarks-dir); nothing measured")
        return
    print(f"old: {arguments.old}\nnew: {arguments.new}")
    print(f"one local search per graph, {arguments.seconds:g} s, best of {arguments.repeat}")
    header = (f"{'graph':<20} {'k':>2} {'old it/s':>10} {'new it/s':>10} {'new/old':>8}"
              f"  {'results (same iterations)':<25}")
    print(header)
    print("-" * len(header))
    ratios = []
    for distance in arguments.distances:
        old_runs, new_runs = [], []
        for _ in range(arguments.repeat):
            old_runs.append(run_binary(arguments.old, arguments, distance))
            new_runs.append(run_binary(arguments.new, arguments, distance))
        for graph in old_runs[0]:
            old = [runs[graph] for runs in old_runs]
            new = [runs[graph] for runs in new_runs]
            old_rate = max(run[1] / run[0] for run in old)
            new_rate = max(run[1] / run[0] for run in new)
            ratios.append((new_rate / old_rate, graph, distance))
            print(f"{graph:<20} {distance:>2} {old_rate:>10.1f} {new_rate:>10.1f}"
                  f" {new_rate / old_rate:>8.2f}  {agreement(old, new)}", flush=True)
    slowest = min(ratios)
    print(f"lowest new/old: {slowest[0]:.2f} ({slowest[1]} k={slowest[2]}); "
          "results are compared only where both stopped at the same iteration")


if __name__ == "__main__":
    main()
