#!/usr/bin/env python3
"""How soon a running search notices a stop, under settings beyond the
defaults: seconds from Ctrl-C to KeyboardInterrupt, and seconds past a time
limit, for single local searches and populations on both graph types.

Each case runs in a fresh interpreter, with the module taken from --module
(used as that interpreter's PYTHONPATH) or from this interpreter's own
environment. A case is written

    GRAPH:PROBLEM:DISTANCE:BUDGET:STRATEGY:THETA:MODE

GRAPH is a file name of the shared benchmark folder without its suffix (a
DCNP graph for dcnp, a CNP graph for cnp), PROBLEM cnp or dcnp, DISTANCE the
hop limit (ignored for cnp), BUDGET the removal budget, STRATEGY a search
strategy ("CHNS", "CHNS-ADAPT" or "CHNS" and a fixed batch size, "CHNS1"),
THETA the share of best-removal moves, and MODE one of

  run       an endless run_chns / run_dcnp_chns (idle limit 10**6) on a random
            feasible solution, stopped by SIGALRM at a random moment; the
            handler raises KeyboardInterrupt, as Ctrl-C does;
  init      a population's initialize() without a time limit, stopped alike;
  gen       a population's generations, without a time limit, stopped alike
            (initialize() runs first, with an idle limit of --idle for every
            local search, so that it ends soon);
  deadline  a population with max_runtime --limit seconds, population size 2:
            how late initialize() returned past the limit, and the longest
            that any of the first three generations to return past the limit
            ran past it.

Every sample uses its own seed (samples 1 to --samples) and, for the stopped
modes, a delay drawn uniformly from [--min-delay, --max-delay] seconds. The
table gives the worst and the median over the samples.

    PYTHONPATH=build/dev .venv/bin/python benchmarks/bench_stop_latency.py
    .venv/bin/python benchmarks/bench_stop_latency.py --module build/dev \\
        --cases hep-th:dcnp:7:10:CHNS1:0.3:run --samples 8
    .venv/bin/python benchmarks/bench_stop_latency.py compare \\
        --module-a ../old/build/dev --module-b build/dev
"""

import argparse
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

DEFAULT_BENCHMARKS = Path(
    os.environ.get("VIZIZI_BENCHMARKS_DIR")
    or Path(__file__).resolve().parents[2] / "shared" / "benchmarks"
)
# Batches of one under theta 0.3 at long hop limits, where best removals
# take seconds and random ones milliseconds, then other
# strategies, theta values, graph types and modes.
DEFAULT_CASES = ",".join([
    "hep-th:dcnp:6:10:CHNS1:0.3:run",
    "cond-mat:dcnp:5:10:CHNS1:0.3:run",
    "hep-th:dcnp:7:10:CHNS1:0.3:run",
    "cond-mat:dcnp:7:10:CHNS1:0.3:run",
    "hep-th:dcnp:7:10:CHNS1:0.3:deadline",
    "hep-th:dcnp:7:10:CHNS:0.3:init",
    "email:dcnp:5:10:CHNS-ADAPT:0.7:run",
    "cond-mat:dcnp:4:10:CHNS:1.0:run",
    "power:dcnp:5:10:CHNS3:0.0:run",
    "condmat:cnp:0:2313:CHNS50:0.3:run",
    "astroph:cnp:0:1877:CHNS-ADAPT:1.0:run",
    "condmat:cnp:0:2313:CHNS:0.3:deadline",
    "cond-mat:dcnp:7:10:CHNS1:0.0:init",
    "cond-mat:dcnp:7:10:CHNS1:0.0:gen",
    "cond-mat:dcnp:8:10:CHNS1:0.0:deadline",
    "hep-th:dcnp:7:10:CHNS1:0.3:gen",
    "condmat:cnp:0:2313:CHNS-ADAPT:0.3:gen",
])
FACTORY_SEED = 1
ENDLESS = 10**6


def graph_file(folder, problem, name):
    if problem == "dcnp":
        return folder / "dcnp" / f"{name}.dimacs"
    for sub in ("realworld", "synthetic"):
        path = folder / "cnp" / sub / f"{name}.txt"
        if path.exists():
            return path
    return folder / "cnp" / "realworld" / f"{name}.txt"


# ---------------------------------------------------------------------------
# The child side: every sample of one case, printed as one line of JSON.


def child_main(case, options):
    import _vizizi as vz

    folder = Path(options["benchmarks"])
    path = graph_file(folder, case["problem"], case["graph"])
    if case["problem"] == "dcnp":
        data = vz.ProblemData.read_from_dimacs_edge_file(str(path))
        original = data.create_original_dcnp_graph(case["budget"], case["distance"], FACTORY_SEED)
        run, population_class = vz.run_dcnp_chns, vz.DCNPDualPopulation
    else:
        data = vz.ProblemData.read_from_adjacency_list_file(str(path))
        original = data.create_original_graph(case["budget"], FACTORY_SEED)
        run, population_class = vz.run_chns, vz.DualPopulation

    def solver_config(seed, limit=0.0):
        config = vz.SolverConfig()
        config.search = case["strategy"]
        config.chns.theta = case["theta"]
        if case["mode"] == "gen":
            config.chns.max_idle_steps = options["idle"]
            config.chns.random_max_idle_steps = options["idle"]
        config.seed = seed
        config.max_runtime = limit
        config.population_size = 2
        return config

    def population(seed, limit=0.0):
        config = solver_config(seed, limit)
        budget = case["budget"]
        return population_class(original, budget, budget - 1, config)

    def alarm(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, alarm)
    delays = random.Random(case["graph"] + case["mode"])
    samples = []
    for sample in range(1, options["samples"] + 1):
        if case["mode"] == "deadline":
            limit = options["limit"]
            began = time.monotonic()  # just before the population's clock starts
            solver = population(sample, limit)
            solver.initialize()
            returned = time.monotonic() - began
            init_late = returned - limit
            # A generation's lateness is how long it ran past the limit,
            # from the later of the limit and its own start; three that
            # return past the limit are enough.
            worst_generation, past = None, 0
            while past < 3:
                called = returned
                solver.advance_one_generation()
                returned = time.monotonic() - began
                if returned > limit:
                    past += 1
                    late = returned - max(limit, called)
                    worst_generation = late if worst_generation is None else max(
                        worst_generation, late)
            samples.append({"init_late": init_late, "gen_late": worst_generation})
            continue

        if case["mode"] == "run":
            config = vz.resolve_chns_config(solver_config(sample))
            config.theta = case["theta"]
            config.max_idle_steps = ENDLESS
            config.random_max_idle_steps = ENDLESS
            config.random_min_idle_steps = ENDLESS
            graph = original.get_random_feasible_graph(sample)

            def call():
                run(graph, sample, config)
        elif case["mode"] == "init":
            solver = population(sample)
            call = solver.initialize
        else:
            solver = population(sample)
            solver.initialize()

            def call():
                while True:
                    solver.advance_one_generation()
        delay = delays.uniform(options["min_delay"], options["max_delay"])
        fires = time.monotonic() + delay
        signal.setitimer(signal.ITIMER_REAL, delay)
        try:
            call()
            signal.setitimer(signal.ITIMER_REAL, 0)
            samples.append({"ended": time.monotonic() - fires})
        except KeyboardInterrupt:
            samples.append({"latency": time.monotonic() - fires})
    print(json.dumps(samples), flush=True)


# ---------------------------------------------------------------------------
# The parent side.


def parse_case(text):
    graph, problem, distance, budget, strategy, theta, mode = text.split(":")
    if problem not in ("cnp", "dcnp") or mode not in ("run", "init", "gen", "deadline"):
        raise argparse.ArgumentTypeError(f"not a case: {text}")
    return {
        "text": text,
        "graph": graph,
        "problem": problem,
        "distance": int(distance),
        "budget": int(budget),
        "strategy": strategy,
        "theta": float(theta),
        "mode": mode,
    }


def run_case(case, module, options):
    environment = dict(os.environ)
    if module:
        environment["PYTHONPATH"] = str(Path(module).resolve())
    command = [sys.executable, str(Path(__file__).resolve()), "--child",
               json.dumps(case), json.dumps(options)]
    try:
        finished = subprocess.run(command, capture_output=True, text=True, env=environment,
                                  timeout=options["timeout"])
    except subprocess.TimeoutExpired:
        return {"error": f"timeout after {options['timeout']:g} s"}
    lines = [line for line in finished.stdout.splitlines() if line.startswith("[")]
    if finished.returncode != 0 or not lines:
        last = finished.stderr.strip().splitlines()[-1:] or ["no output"]
        return {"error": f"exit status {finished.returncode}: {last[0]}"}
    samples = json.loads(lines[-1])
    summary = summarise(samples)
    if options["details"]:
        summary["details"] = samples
    return summary


def summarise(samples):
    """Worst and median of each measure over the samples."""
    summary = {"samples": len(samples)}
    for key in ("latency", "init_late", "gen_late"):
        values = [s[key] for s in samples if s.get(key) is not None]
        if values:
            summary[key] = {"worst": max(values), "median": statistics.median(values),
                            "count": len(values)}
    summary["ended"] = sum(1 for s in samples if "ended" in s)
    return summary


def cell(summary, key):
    if "error" in summary:
        return summary["error"]
    value = summary.get(key)
    if value is None:
        return "-"
    return f"{value['worst']:.3f} / {value['median']:.3f} ({value['count']})"


def describe(summary):
    if "error" in summary:
        return summary["error"]
    if "latency" in summary or summary.get("ended"):
        text = cell(summary, "latency")
        if summary.get("ended"):
            text += f", {summary['ended']} ended before the signal"
        return text
    return f"init {cell(summary, 'init_late')}; generation {cell(summary, 'gen_late')}"


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child_main(json.loads(sys.argv[2]), json.loads(sys.argv[3]))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", nargs="?", choices=["run", "compare"], default="run")
    parser.add_argument("--module", help="folder holding the module to measure")
    parser.add_argument("--module-a", help="compare: the first build")
    parser.add_argument("--module-b", help="compare: the second build")
    parser.add_argument("--cases", default=DEFAULT_CASES,
                        help="comma-separated cases (default: a set over strategies, theta, hop "
                        "limits, modes and both problems)")
    parser.add_argument("--samples", type=int, default=8)
    parser.add_argument("--min-delay", type=float, default=0.5)
    parser.add_argument("--max-delay", type=float, default=6.0)
    parser.add_argument("--idle", type=int, default=3,
                        help="gen: idle limit of every local search (default: %(default)s)")
    parser.add_argument("--limit", type=float, default=1.0,
                        help="deadline: max_runtime in seconds (default: %(default)s)")
    parser.add_argument("--details", action="store_true",
                        help="print every sample's figures after each case")
    parser.add_argument("--timeout", type=float, default=1800.0,
                        help="seconds per case before it is stopped (default: %(default)s)")
    arguments = parser.parse_args()
    if not DEFAULT_BENCHMARKS.is_dir():
        print(f"no benchmark graphs at {DEFAULT_BENCHMARKS} (set VIZIZI_BENCHMARKS_DIR); "
              "nothing measured")
        return
    cases = [parse_case(text) for text in arguments.cases.split(",") if text]
    options = {
        "benchmarks": str(DEFAULT_BENCHMARKS),
        "samples": arguments.samples,
        "min_delay": arguments.min_delay,
        "max_delay": arguments.max_delay,
        "limit": arguments.limit,
        "idle": arguments.idle,
        "details": arguments.details,
        "timeout": arguments.timeout,
    }
    print("seconds, worst / median (samples): from the signal to KeyboardInterrupt (run, init), "
          f"or past a {arguments.limit:g} s limit (deadline)", flush=True)
    for case in cases:
        if arguments.command == "compare":
            a = run_case(case, arguments.module_a, options)
            b = run_case(case, arguments.module_b, options)
            print(f"{case['text']:<42} A: {describe(a)} | B: {describe(b)}", flush=True)
        else:
            summary = run_case(case, arguments.module, options)
            print(f"{case['text']:<42} {describe(summary)}", flush=True)
            for sample in summary.get("details", []):
                print("    " + json.dumps(sample), flush=True)


if __name__ == "__main__":
    main()
