#!/usr/bin/env python3
"""DCNP at hop limits 4 and 5: search speed, single calls, time limits, Ctrl-C
and the factory's memory, measured through the module's public Python surface
so that the same script measures an old and a new build.

Every measurement runs in a fresh interpreter, with the module taken from
--module (used as that interpreter's PYTHONPATH) or, without it, from this
interpreter's own environment. A case that runs past --timeout is stopped and
reported as such. The sections:

  search     one run_dcnp_chns(start, 7, CHNSConfig()) per case, where start is
             create_original_dcnp_graph(b, k, 1).get_random_feasible_graph(7):
             wall seconds, objective and a fingerprint of the solution (the same
             sum of splitmix64 over the nodes as dcnp_benchmark prints), which
             must not differ between builds;
  calls      single calls from such a start (budget 10, hop limit 5): the median
             seconds of find_best_node_to_remove() over --repeat calls, each on
             a fresh clone of the start, and of remove_node(v) and add_node(v)
             over --repeat nodes, putting each node back between calls;
  deadline   DCNPDualPopulation with default settings and max_runtime = --seconds:
             when initialize() returned and, after it, how far past the limit
             the generations returned, measured from construction like the
             module's own clock;
  interrupt  a SIGINT sent by this script --delay seconds into a long call
             (an endless run_dcnp_chns, initialize() without a time limit):
             seconds from the signal to the KeyboardInterrupt in the child, the
             longest of --samples calls whose signals come a little later each;
  memory     peak resident memory (ru_maxrss) after reading the graph and after
             create_original_dcnp_graph(b, k, 1), with the factory's seconds;
  compare    the sections named by --what for --module-a and --module-b, case by
             case one after the other, side by side with the ratio B/A.

The DCNP graphs are read at run time from the shared benchmark folder
($VIZIZI_BENCHMARKS_DIR, by default ../shared/benchmarks next to the
repository); without it the script says so and does nothing.

    PYTHONPATH=build/dev .venv/bin/python benchmarks/bench_far_distances.py search
    .venv/bin/python benchmarks/bench_far_distances.py calls --module build/dev
    .venv/bin/python benchmarks/bench_far_distances.py deadline --module build/dev \\
        --graphs USAir,email --seconds 2
    .venv/bin/python benchmarks/bench_far_distances.py interrupt --module build/dev \\
        --graphs hep-th --distances 5 --timeout 120
    .venv/bin/python benchmarks/bench_far_distances.py memory --module build/dev
    .venv/bin/python benchmarks/bench_far_distances.py compare \\
        --module-a ../old/build/dev --module-b build/dev --what search,memory
"""

import argparse
import csv
import json
import math
import os
import queue
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

DEFAULT_BENCHMARKS = Path(
    os.environ.get("VIZIZI_BENCHMARKS_DIR")
    or Path(__file__).resolve().parents[2] / "shared" / "benchmarks"
)
SECTIONS = ["search", "calls", "deadline", "interrupt", "memory"]
DEFAULT_SEARCH_CASES = "USAir:5:5,jazz:5:10,celegans_metabolic:5:15,football:5:10,USAir:4:10,email:4:10"
CALLS_BEST_GRAPHS = ["USAir", "celegans_metabolic", "email"]
CALLS_MOVE_GRAPHS = ["USAir", "email"]
FACTORY_SEED = 1
START_SEED = 7
SEARCH_SEED = 7


# ---------------------------------------------------------------------------
# The child side: one measurement in a fresh interpreter, printed as one line
# of JSON.


def splitmix64(x):
    mask = (1 << 64) - 1
    z = (x + 0x9E3779B97F4A7C15) & mask
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return z ^ (z >> 31)


def fingerprint(nodes):
    """Order-free fingerprint of a node set, as dcnp_benchmark computes it."""
    return f"{sum(splitmix64(node) for node in nodes) & ((1 << 64) - 1):016x}"


def partial_budget(budget, config):
    """The partial solutions' size that the other benchmarks use: 95% of the
    budget (config.partial_ratio), rounded down, below the budget."""
    return max(0, min(budget - 1, math.floor(budget * config.partial_ratio)))


def read_graph(vz, case):
    path = Path(case["dir"]) / "dcnp" / f"{case['graph']}.dimacs"
    return vz.ProblemData.read_from_dimacs_edge_file(str(path))


def original_graph(vz, case):
    return read_graph(vz, case).create_original_dcnp_graph(
        case["budget"], case["distance"], FACTORY_SEED
    )


def child_search(vz, case):
    start = original_graph(vz, case).get_random_feasible_graph(START_SEED)
    began = time.perf_counter()
    result = vz.run_dcnp_chns(start, SEARCH_SEED, vz.CHNSConfig())
    seconds = time.perf_counter() - began
    return {
        "nodes": start.get_num_nodes(),
        "seconds": seconds,
        "objective": result.obj_value,
        "solution": fingerprint(result.solution),
    }


def child_calls(vz, case):
    start = original_graph(vz, case).get_random_feasible_graph(START_SEED)
    objective = start.get_objective_value()
    result = {"nodes": start.get_num_nodes(), "objective": objective}
    repeat = case["repeat"]

    if case["best"]:
        # Each call on its own copy of the start, so that every call sees the
        # same state (the choice draws from the graph's engine).
        seconds, chosen = [], set()
        for _ in range(repeat):
            graph = start.clone()
            began = time.perf_counter()
            chosen.add(graph.find_best_node_to_remove())
            seconds.append(time.perf_counter() - began)
        result["best"] = statistics.median(seconds)
        result["chosen"] = ",".join(str(node) for node in sorted(chosen))

    if case["moves"]:
        graph = start.clone()
        removed = sorted(graph.get_removed_nodes())
        present = [v for v in range(graph.get_num_nodes()) if not graph.is_node_removed(v)]
        # Nodes spread evenly over the ids, the same for every build.
        step = max(1, len(present) // repeat)
        remove_seconds = []
        for node in present[::step][:repeat]:
            began = time.perf_counter()
            graph.remove_node(node)
            remove_seconds.append(time.perf_counter() - began)
            graph.add_node(node)
            if graph.get_objective_value() != objective:
                raise RuntimeError(f"remove_node({node}) and add_node({node}) changed the objective")
        add_seconds = []
        for node in removed[:repeat]:
            began = time.perf_counter()
            graph.add_node(node)
            add_seconds.append(time.perf_counter() - began)
            graph.remove_node(node)
            if graph.get_objective_value() != objective:
                raise RuntimeError(f"add_node({node}) and remove_node({node}) changed the objective")
        result["remove"] = statistics.median(remove_seconds)
        result["add"] = statistics.median(add_seconds)
    return result


def child_deadline(vz, case):
    original = original_graph(vz, case)
    config = vz.SolverConfig()
    limit = case["seconds"]
    config.max_runtime = limit
    budget = case["budget"]
    began = time.perf_counter()  # just before the module's clock starts
    population = vz.DCNPDualPopulation(original, budget, partial_budget(budget, config), config)
    population.initialize()
    returned = time.perf_counter() - began
    result = {"init": returned, "init_late": returned - limit if returned > limit else None}

    # Generations until --generations of them have returned past the limit.
    # A generation's lateness is how long it ran past the limit: from the
    # later of the limit and its own start.
    generations, past, worst = 0, 0, None
    while past < case["generations"]:
        called = returned
        population.advance_one_generation()
        population.drain_iteration_events()
        population.drain_exchange_events()
        returned = time.perf_counter() - began
        generations += 1
        if returned > limit:
            past += 1
            late = returned - max(limit, called)
            worst = late if worst is None else max(worst, late)
    result.update(generations=generations, gen_late=worst, end_late=returned - limit)
    return result


def child_interrupt(vz, case):
    original = original_graph(vz, case)
    if case["call"] == "run_dcnp_chns":
        graph = original.get_random_feasible_graph(START_SEED)
        config = vz.CHNSConfig()  # a search that does not end on its own
        config.randomize_batch_and_idle = False
        config.max_idle_steps = 2**31 - 1

        def call():
            vz.run_dcnp_chns(graph, SEARCH_SEED, config)
    else:
        config = vz.SolverConfig()  # default settings, no time limit
        budget = case["budget"]
        population = vz.DCNPDualPopulation(
            original, budget, partial_budget(budget, config), config
        )
        call = population.initialize

    # A shell that starts this script in the background (nohup, or `&` without
    # job control) leaves SIGINT ignored, and Python then raises no
    # KeyboardInterrupt: take the default handler back.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    # The parent sends SIGINT a fixed delay after this line. time.monotonic
    # is the system-wide monotonic clock, so both processes read the same one.
    print("ready", flush=True)
    began = time.monotonic()
    try:
        call()
    except KeyboardInterrupt:
        return {"caught": time.monotonic()}
    finished = time.monotonic() - began
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # a signal now would come too late
    return {"finished": finished}


def child_memory(vz, case):
    data = read_graph(vz, case)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    began = time.perf_counter()
    original = data.create_original_dcnp_graph(case["budget"], case["distance"], FACTORY_SEED)
    seconds = time.perf_counter() - began
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    return {  # ru_maxrss is in KiB on Linux
        "nodes": original.get_num_nodes(),
        "read_mib": before / 1024,
        "peak_mib": after / 1024,
        "growth_mib": (after - before) / 1024,
        "seconds": seconds,
        "objective": original.get_objective_value(),
    }


CHILDREN = {
    "search": child_search,
    "calls": child_calls,
    "deadline": child_deadline,
    "interrupt": child_interrupt,
    "memory": child_memory,
}


def child_main(section, case_text):
    import _vizizi as vz

    if section == "module":
        print(json.dumps({"module": vz.__file__}), flush=True)
        return
    result = CHILDREN[section](vz, json.loads(case_text))
    print(json.dumps(result), flush=True)


# ---------------------------------------------------------------------------
# The parent side: cases, fresh interpreters with a timeout, tables.


def run_child(section, case, module, timeout, interrupt_after=None):
    """Runs one case in a fresh interpreter and returns its result, or
    {"error": why}. With interrupt_after, sends SIGINT that many seconds after
    the child says it is ready, and notes the time of sending as "sent"."""
    environment = dict(os.environ)
    if module:
        environment["PYTHONPATH"] = str(Path(module).resolve())
    command = [sys.executable, str(Path(__file__).resolve()), "--child", section, json.dumps(case)]
    with tempfile.TemporaryFile("w+") as errors:
        process = subprocess.Popen(
            command, stdout=subprocess.PIPE, stderr=errors, text=True, env=environment
        )
        lines = queue.Queue()

        def read_lines():
            for line in process.stdout:
                lines.put(line)
            lines.put(None)

        threading.Thread(target=read_lines, daemon=True).start()
        ends = time.monotonic() + timeout
        result, sent = None, None
        try:
            while True:
                line = lines.get(timeout=max(0.0, ends - time.monotonic()))
                if line is None:
                    break
                if line.startswith("ready") and interrupt_after is not None:
                    time.sleep(interrupt_after)
                    if process.poll() is None:
                        sent = time.monotonic()
                        process.send_signal(signal.SIGINT)
                elif line.startswith("{"):
                    result = json.loads(line)
        except queue.Empty:
            process.kill()
            process.wait()
            return {"error": f"timeout after {timeout:g} s"}
        status = process.wait()
        if status != 0 or result is None:
            errors.seek(0)
            last = errors.read().strip().splitlines()[-1:] or ["no output"]
            return {"error": f"exit status {status}: {last[0]}"}
    if sent is not None:
        result["sent"] = sent
    return result


def interrupted_call(case, module, arguments, delay):
    """One interrupted call; its result has "delay", the seconds from the
    signal to the KeyboardInterrupt, when the signal came during the call."""
    result = run_child("interrupt", case, module, arguments.timeout, interrupt_after=delay)
    if "caught" in result:
        if "sent" not in result:
            return {"error": "KeyboardInterrupt without a signal from this script"}
        result["delay"] = result["caught"] - result["sent"]
    return result


def all_graphs(folder):
    """The DCNP benchmark graphs, smallest first."""
    with (folder / "dcnp" / "best_known.csv").open(newline="") as file:
        rows = list(csv.DictReader(file))
    return list(dict.fromkeys(row["graph"] for row in sorted(rows, key=lambda r: int(r["n"]))))


def cases(section, arguments):
    """The cases of a section: dictionaries for the child, with a label."""
    folder = str(arguments.benchmarks_dir)
    chosen = arguments.graphs
    distances = arguments.distances
    budget = arguments.budget
    found = []
    if section == "search":
        for text in arguments.cases.split(","):
            graph, distance, case_budget = text.split(":")
            found.append({"graph": graph, "distance": int(distance), "budget": int(case_budget)})
    elif section == "calls":
        graphs = chosen or list(dict.fromkeys(CALLS_BEST_GRAPHS + CALLS_MOVE_GRAPHS))
        for distance in distances or [5]:
            for graph in graphs:
                found.append({
                    "graph": graph, "distance": distance, "budget": budget,
                    "repeat": arguments.repeat,
                    "best": bool(chosen) or graph in CALLS_BEST_GRAPHS,
                    "moves": bool(chosen) or graph in CALLS_MOVE_GRAPHS,
                })
    elif section in ("deadline", "interrupt"):
        for distance in distances or [4, 5]:
            for graph in chosen or all_graphs(arguments.benchmarks_dir):
                case = {"graph": graph, "distance": distance, "budget": budget}
                if section == "deadline":
                    case.update(seconds=arguments.seconds, generations=arguments.generations)
                found.append(case)
    elif section == "memory":
        for distance in distances or [4, 5]:
            for graph in chosen or ["cond-mat"]:
                found.append({"graph": graph, "distance": distance, "budget": budget})
    for case in found:
        case["dir"] = folder
        case["label"] = f"{case['graph']} k={case['distance']} b={case['budget']}"
    return found


# The figures of each section: (key, header, format). Figures whose format is
# "same" are results that both builds must share; compare prints the others
# for both builds, with the ratio B/A unless the key is in NO_RATIO.
FIGURES = {
    "search": [
        ("seconds", "seconds", "{:.2f}"),
        ("objective", "objective", "same"),
        ("solution", "solution", "same"),
    ],
    "calls": [
        ("best", "best ms", "ms"),
        ("chosen", "chosen", "same"),
        ("remove", "remove ms", "ms"),
        ("add", "add ms", "ms"),
    ],
    "deadline": [
        ("init", "init s", "{:.3f}"),
        ("init_late", "init late", "{:.3f}"),
        ("generations", "gens", "{}"),
        ("gen_late", "gen late", "{:.3f}"),
        ("end_late", "end late", "{:.3f}"),
    ],
    "interrupt": [
        ("run_dcnp_chns", "run_dcnp_chns s", "{:.3f}"),
        ("initialize", "initialize s", "{:.3f}"),
    ],
    "memory": [
        ("read_mib", "read MiB", "{:.1f}"),
        ("peak_mib", "peak MiB", "{:.1f}"),
        ("growth_mib", "growth MiB", "{:.1f}"),
        ("seconds", "seconds", "{:.3f}"),
        ("objective", "objective", "same"),
    ],
}
NO_RATIO = {"generations", "gen_late", "read_mib"}

NOTES = {
    "search": "solution: fingerprint of the solution's node set; objective and solution "
              "must be the same for every build.",
    "calls": "medians; chosen: the node(s) that find_best_node_to_remove returned (one node, "
             "the same for every build).",
    "deadline": "seconds from construction; init late: how far past the time limit initialize() "
                "returned (- when before it); gens: generations run; gen late: the longest any "
                "generation ran past the limit; end late: last return minus the limit.",
    "interrupt": "the longest of the samples' seconds from SIGINT to KeyboardInterrupt in the "
                 "child; (ended X) when the call ended on its own after X seconds, before every "
                 "signal.",
    "memory": "peak resident memory of the child (ru_maxrss) after reading the graph and after "
              "the factory; growth is the difference.",
}


def column_width(key, title):
    return 16 if key == "solution" else max(len(title), 9)


def cell(result, key, style):
    if key not in result or result[key] is None:
        return "-"
    value = result[key]
    if isinstance(value, str):  # a fingerprint, a node list, or a note such as (ended 0.3)
        return value
    if style == "ms":
        return f"{value * 1000:.3f}"
    if style == "same":
        return str(value)
    return style.format(value)


# Seconds between the signal times of an interrupt's samples: not a round
# number, so that the samples land at different points of the call's steps.
SAMPLE_STEP = 0.37


def run_case(section, case, module, arguments):
    """One case of a section with one module, as one row of figures."""
    if section != "interrupt":
        return run_child(section, case, module, arguments.timeout)
    row, errors = {}, []
    for call in ("run_dcnp_chns", "initialize"):
        delays, ended = [], None
        for sample in range(arguments.samples):
            result = interrupted_call(dict(case, call=call), module, arguments,
                                      arguments.delay + sample * SAMPLE_STEP)
            if "delay" in result:
                delays.append(result["delay"])
            elif "finished" in result:
                ended = result["finished"]
            else:
                errors.append(f"{call}: {result['error']}")
                break  # a stuck call would only be stuck again
        if delays:
            row[call] = max(delays)
        elif ended is not None:
            row[call] = f"(ended {ended:.2f})"
    if errors:
        row["error"] = "; ".join(errors)
    return row


def ratio(a, b, key, style):
    """B's figure divided by A's; - when either is missing or A's shows as
    zero at the printed precision (a ratio of rounding noise)."""
    first, second = a.get(key), b.get(key)
    if not isinstance(first, (int, float)) or not isinstance(second, (int, float)):
        return "-"
    if float(cell(a, key, style)) == 0.0:
        return "-"
    return f"{second / first:.2f}"


def module_file(module, arguments):
    result = run_child("module", {}, module, arguments.timeout)
    if "error" in result:
        sys.exit(f"error: cannot import _vizizi from {module or 'the environment'}: {result['error']}")
    return result["module"]


def print_section_header(section, arguments):
    print(f"\n== {section} ==")
    if section in ("deadline",):
        print(f"time limit {arguments.seconds:g} s, default settings, budget {arguments.budget}, "
              f"partial budget 95%, {arguments.generations} generations past the limit")
    elif section == "interrupt":
        print(f"SIGINT {arguments.delay:g} s into the call, then {SAMPLE_STEP:g} s later in each "
              f"further sample, {arguments.samples} samples; budget {arguments.budget}; "
              "run_dcnp_chns without an idle limit, initialize() with default settings "
              "and no time limit")
    elif section == "calls":
        print(f"start: get_random_feasible_graph({START_SEED}), medians over {arguments.repeat}")


def run_single(section, module, arguments):
    print_section_header(section, arguments)
    figures = FIGURES[section]
    width = max(24, *(len(case["label"]) for case in cases(section, arguments)))
    header = f"{'case':<{width}}" + "".join(
        f" {title:>{column_width(key, title)}}" for key, title, _ in figures
    )
    print(header)
    print("-" * len(header))
    began = time.monotonic()
    for case in cases(section, arguments):
        result = run_case(section, case, module, arguments)
        print(f"{case['label']:<{width}}"
              + "".join(f" {cell(result, key, style):>{column_width(key, title)}}"
                        for key, title, style in figures),
              flush=True)
        if "error" in result:
            print(f"    {result['error']}", flush=True)
    print(NOTES[section])
    print(f"section took {time.monotonic() - began:.0f} s")


def run_compare(section, arguments):
    print_section_header(section, arguments)
    figures = FIGURES[section]
    width = max(24, *(len(case["label"]) for case in cases(section, arguments)))
    columns = []  # (title, width) per printed column
    for key, title, style in figures:
        if style == "same":
            columns.append((title, column_width(key, title)))
        else:
            side = max(len(title) + 2, 9)
            columns += [(f"{title} A", side), (f"{title} B", side)]
            if key not in NO_RATIO:
                columns.append(("B/A", 6))
    header = f"{'case':<{width}}" + "".join(f" {title:>{size}}" for title, size in columns)
    print(header)
    print("-" * len(header))
    began = time.monotonic()
    for case in cases(section, arguments):
        a = run_case(section, case, arguments.module_a, arguments)
        b = run_case(section, case, arguments.module_b, arguments)
        cells = []
        for key, _, style in figures:
            if style == "same":
                first, second = cell(a, key, style), cell(b, key, style)
                cells.append(first if first == second else f"DIFF {first}|{second}")
            else:
                cells += [cell(a, key, style), cell(b, key, style)]
                if key not in NO_RATIO:
                    cells.append(ratio(a, b, key, style))
        print(f"{case['label']:<{width}}"
              + "".join(f" {text:>{size}}" for text, (_, size) in zip(cells, columns)),
              flush=True)
        for side, result in (("A", a), ("B", b)):
            if "error" in result:
                print(f"    {side}: {result['error']}", flush=True)
    note = NOTES[section]
    if any(style == "same" for _, _, style in figures):
        note += " DIFF: the builds differ."
    print(note + " B/A: B's figure divided by A's.")
    print(f"section took {time.monotonic() - began:.0f} s")


def parse_list(text, convert=str):
    return [convert(part) for part in text.split(",") if part]


def parse_arguments():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("section", choices=SECTIONS + ["compare"], help="what to measure")
    parser.add_argument("--module", help="folder holding the _vizizi module, used as the children's "
                        "PYTHONPATH (default: this interpreter's environment)")
    parser.add_argument("--module-a", help="compare: the first module folder (e.g. the old build)")
    parser.add_argument("--module-b", help="compare: the second module folder (e.g. the new build)")
    parser.add_argument("--what", default=",".join(SECTIONS),
                        help="compare: the sections to run, comma-separated (default: all five)")
    parser.add_argument("--benchmarks-dir", type=Path, default=DEFAULT_BENCHMARKS,
                        help="the shared benchmark folder, with dcnp/ (default: %(default)s)")
    parser.add_argument("--cases", default=DEFAULT_SEARCH_CASES,
                        help="search: graph:distance:budget cases, comma-separated (default: %(default)s)")
    parser.add_argument("--graphs", help="graphs, comma-separated, or 'all' (default: calls "
                        f"{','.join(CALLS_BEST_GRAPHS)} for find_best_node_to_remove and "
                        f"{','.join(CALLS_MOVE_GRAPHS)} for the moves; deadline and interrupt "
                        "all; memory cond-mat)")
    parser.add_argument("--distances", help="hop limits, comma-separated (default: calls 5, "
                        "the others 4,5)")
    parser.add_argument("--budget", type=int, default=10,
                        help="budget of calls, deadline, interrupt and memory (default: %(default)s)")
    parser.add_argument("--repeat", type=int, default=7,
                        help="calls: calls, and nodes, per median (default: %(default)s)")
    parser.add_argument("--seconds", type=float, default=2.0, help="deadline: the time limit in seconds (default: %(default)s)")
    parser.add_argument("--generations", type=int, default=3,
                        help="deadline: generations to run once past the time limit (default: %(default)s)")
    parser.add_argument("--delay", type=float, default=1.0,
                        help="interrupt: seconds into the call before SIGINT (default: %(default)s)")
    parser.add_argument("--samples", type=int, default=3,
                        help="interrupt: interrupted calls per case, each in its own interpreter "
                             "and a little later than the one before; the longest counts "
                             "(default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=600.0,
                        help="seconds before a case's interpreter is stopped (default: %(default)s)")
    arguments = parser.parse_args()

    if arguments.section == "compare":
        if not (arguments.module_a and arguments.module_b):
            parser.error("compare needs --module-a and --module-b")
        arguments.what = parse_list(arguments.what)
        unknown = set(arguments.what) - set(SECTIONS)
        if unknown:
            parser.error(f"unknown section(s) in --what: {', '.join(sorted(unknown))}")
    elif arguments.module_a or arguments.module_b:
        parser.error("--module-a and --module-b are for compare; use --module")
    for name in ("repeat", "generations", "samples"):
        if getattr(arguments, name) < 1:
            parser.error(f"--{name} must be at least 1")
    for name in ("seconds", "timeout"):
        if not getattr(arguments, name) > 0:
            parser.error(f"--{name} must be positive")
    if not arguments.delay >= 0:
        parser.error("--delay must not be negative")
    try:
        arguments.distances = parse_list(arguments.distances, int) if arguments.distances else None
        for text in arguments.cases.split(","):
            graph, distance, budget = text.split(":")
            int(distance), int(budget)
    except ValueError:
        parser.error("--distances takes integers, --cases graph:distance:budget items")

    if not (arguments.benchmarks_dir / "dcnp" / "best_known.csv").is_file():
        print(f"no DCNP benchmark graphs at {arguments.benchmarks_dir} "
              "(set VIZIZI_BENCHMARKS_DIR or --benchmarks-dir); nothing measured")
        sys.exit(0)
    known = all_graphs(arguments.benchmarks_dir)
    if arguments.graphs == "all":
        arguments.graphs = known
    elif arguments.graphs:
        arguments.graphs = parse_list(arguments.graphs)
    named = (arguments.graphs or []) + [text.split(":")[0] for text in arguments.cases.split(",")]
    missing = [graph for graph in named if graph not in known]
    if missing:
        parser.error(f"unknown graph(s): {', '.join(missing)}; known: {', '.join(known)}")
    return arguments


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child_main(sys.argv[2], sys.argv[3])
        return
    arguments = parse_arguments()
    if arguments.section == "compare":
        print(f"A: {module_file(arguments.module_a, arguments)}")
        print(f"B: {module_file(arguments.module_b, arguments)}")
        for section in arguments.what:
            run_compare(section, arguments)
    else:
        print(f"module: {module_file(arguments.module, arguments)}")
        run_single(arguments.section, arguments.module, arguments)


if __name__ == "__main__":
    main()
