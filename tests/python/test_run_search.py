"""The example driver examples/run_search.py, run as a user runs it: in a
subprocess, on small graphs and short searches."""

import contextlib
import os
import re
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import _vizizi

SCRIPT = Path(__file__).resolve().parents[2] / "examples" / "run_search.py"
# The driver imports the same module as these tests.
ENV = dict(
    os.environ,
    PYTHONPATH=os.pathsep.join(
        filter(None, [str(Path(_vizizi.__file__).parent), os.environ.get("PYTHONPATH")])
    ),
)

PATH_DIMACS = "p edge 6 5\ne 0 1\ne 1 2\ne 2 3\ne 3 4\ne 4 5\n"
PATH_ADJACENCY = "6\n0: 1\n1: 0 2\n2: 1 3\n3: 2 4\n4: 3 5\n5: 4\n"
# Numbered from 1: node 0 is read too, without edges.
PATH_DIMACS_FROM_1 = "p edge 6 5\ne 1 2\ne 2 3\ne 3 4\ne 4 5\ne 5 6\n"
MiB = 2**20


def run(*args, flags=(), memory=None, stdout=subprocess.PIPE, env=ENV):
    """The driver run to its end, by this interpreter with the given flags,
    limited to `memory` bytes of address space when given."""

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))

    return subprocess.run(
        [sys.executable, *flags, str(SCRIPT), *map(str, args)],
        stdout=stdout,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
        timeout=120,
        preexec_fn=limit_memory if memory else None,
    )


@contextlib.contextmanager
def started(*args):
    """The driver running with its output in pipes; killed at the end if it
    still runs, so that a hang fails the test instead of stopping the run."""
    with subprocess.Popen(
        [sys.executable, str(SCRIPT), *map(str, args)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=ENV,
    ) as process:
        try:
            yield process
        finally:
            if process.poll() is None:
                process.kill()


def test_help_gives_every_option_a_text_and_each_default_once():
    result = run("--help")
    assert result.returncode == 0
    usage, _, entries_text = result.stdout.partition("positional arguments:")
    # An entry starts two blanks in; its help text follows the option after
    # two or more blanks, or on further, deeper indented lines.
    entries = {}
    for entry in re.findall(r"^  (\S.*(?:\n {3,}\S.*)*)", entries_text, re.MULTILINE):
        first, *rest = entry.split("\n")
        option, *text = re.split(r"\s{2,}", first.strip(), maxsplit=1)
        entries[option.split()[0]] = " ".join([*text, *rest]).split()
    for option in ["graph", *re.findall(r"\[(--[\w-]+)", usage)]:
        words = entries[option]
        assert words, f"{option} has no help text"
        text = " ".join(words)
        assert text.count("default") <= 1, text
        assert "None" not in text


@pytest.mark.parametrize(
    "args, option",
    [
        (["--distance", 2], "--distance"),
        (["--problem", "cnp", "--distance", 3], "--distance"),
        (["--format", "dimacs"], "--format"),
        (["GRAPH", "--nodes", 20], "--nodes"),
    ],
)
def test_options_that_do_not_apply_are_refused(write_file, args, option):
    graph = write_file(PATH_ADJACENCY)
    result = run(*[graph if a == "GRAPH" else a for a in args], "--generations", 1)
    assert result.returncode == 2
    assert "Traceback" not in result.stderr
    assert option in result.stderr.splitlines()[-1]
    assert result.stdout == ""


def assert_refused(result, option):
    """Refused by argparse's error path: its last line names the option,
    exit status 2, nothing run."""
    assert result.returncode == 2, result.stdout + result.stderr
    assert "Traceback" not in result.stderr
    assert re.match(rf"run_search\.py: error: argument {option}: ", result.stderr.splitlines()[-1])
    assert result.stdout == ""


@pytest.mark.parametrize(
    "args, option",
    [
        (["--budget", 2**31], "--budget"),
        (["--budget", 20], "--budget"),  # not below the node count of this graph
        (["--nodes", 10**11], "--nodes"),
        # Its 65,537 * 65,536 / 2 connected pairs do not fit the search's count.
        (["--nodes", 65537], "--nodes"),
        (["--time-limit", "nan"], "--time-limit"),
        (["--time-limit", "inf"], "--time-limit"),
        (["--time-limit", -1], "--time-limit"),
        (["--generations", -5, "--time-limit", 1], "--generations"),
        (["--progress-interval", "nan"], "--progress-interval"),
    ],
)
def test_values_out_of_range_are_refused_naming_the_option(args, option):
    # Without the refusal, each of these runs a single generation or a
    # second, or fails inside the module.
    assert_refused(run("--nodes", 20, "--generations", 1, *args), option)


@pytest.mark.parametrize(
    "option, extreme, beyond, args",
    [
        ("--seed", -(2**31), -(2**31) - 1, []),
        ("--seed", 2**31 - 1, 2**31, []),
        ("--distance", 2**31 - 1, 10**11, ["--problem", "dcnp"]),
    ],
)
def test_the_module_range_is_taken_and_one_beyond_refused(option, extreme, beyond, args):
    common = ["--nodes", 20, "--generations", 2, "--time-limit", 0, *args]
    result = run(*common, option, extreme)
    assert result.returncode == 0, result.stderr
    assert re.search(r"^best objective: \d+ with 1 nodes removed$", result.stdout, re.MULTILINE)
    assert_refused(run(*common, option, beyond), option)


def test_a_cnp_graph_too_large_to_search_is_refused_before_it_is_built():
    # Building this graph takes minutes and more memory than most machines have.
    started = time.monotonic()
    result = run("--nodes", 10**8, "--generations", 1)
    assert time.monotonic() - started < 10
    assert_refused(result, "--nodes")


@pytest.mark.parametrize(
    "args, objective",
    [
        # Connected, it has 2,147,450,880 pairs: the most that fit the count.
        (["--nodes", 65536], 65536 * 65535 // 2),
        # The limit is CNP's: DCNP counts only the pairs within the hop limit.
        (["--problem", "dcnp", "--nodes", 65537], None),
    ],
    ids=["cnp", "dcnp"],
)
def test_the_largest_generated_graphs_are_searched(args, objective):
    result = run(*args, "--time-limit", 1)
    assert result.returncode == 0, result.stderr
    (found,) = numbers(r"^objective with nothing removed: (\d+)$", result.stdout)
    assert objective is None or found == objective


@pytest.mark.parametrize(
    "name, content, args, cause",
    [
        ("missing.txt", None, [], "no such file"),
        ("folder", "DIRECTORY", [], "directory"),
        # A DIMACS file read as an adjacency list, and the other way round
        # (by its suffix, or as asked).
        ("graph.txt", PATH_DIMACS, ["--format", "adjacency"], "--format dimacs"),
        ("graph.col", PATH_ADJACENCY, [], "--format adjacency"),
        ("graph.txt", PATH_ADJACENCY, ["--format", "dimacs"], "--format adjacency"),
    ],
    ids=["missing", "directory", "dimacs-read-as-adjacency", "suffix", "adjacency-read-as-dimacs"],
)
def test_unusable_files_give_one_line_naming_the_file(tmp_path, name, content, args, cause):
    path = tmp_path / name
    if content == "DIRECTORY":
        path.mkdir()
    elif content is not None:
        path.write_text(content)
    result = run(path, *args, "--generations", 1)
    assert result.returncode == 2
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert str(path) in lines[0] and cause in lines[0]


def numbers(pattern, text):
    match = re.search(pattern, text, re.MULTILINE)
    assert match, f"no line matching {pattern!r} in\n{text}"
    return [float(group) for group in match.groups()]


def progress_rows(text):
    """(generation, seconds, best) of each progress line."""
    return [
        (int(g), float(s), int(b))
        for g, s, b in re.findall(r"^ +(\d+) +(\d+\.\d) +(\d+)$", text, re.MULTILINE)
    ]


@pytest.mark.parametrize(
    "graph, args, nodes",
    [
        (None, ["--nodes", 80], 80),
        (PATH_DIMACS_FROM_1, ["--problem", "dcnp", "--distance", 2], 7),
    ],
    ids=["generated-cnp", "dimacs-dcnp"],
)
def test_a_capped_run_reports_setup_and_search_apart(write_file, graph, args, nodes):
    files = [write_file(graph, "graph.dimacs")] if graph else []
    result = run(
        *files, *args, "--budget", 2, "--generations", 300, "--time-limit", 0,
        "--progress-interval", 0.001,
    )  # fmt: skip
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert f": {nodes} nodes," in out
    # The line before initialize() comes before its outcome and duration.
    assert re.search(
        r"^initializing: .*\n^initial best objective: \d+ \(initialize\(\) took \d+\.\d s\)$",
        out,
        re.MULTILINE,
    )
    numbers(r"^setup: (\d+\.\d+) s", out)
    generations, seconds, rate = numbers(
        r"^search: (\d+) generations in (\d+\.\d+) s \((\d+\.\d) per second\)$", out
    )
    assert generations == 300
    assert rate * seconds == pytest.approx(generations, rel=0.05, abs=2)

    rows = progress_rows(out)
    assert rows[-1][0] == 300
    assert [best for _, _, best in rows] == sorted((best for _, _, best in rows), reverse=True)
    (best,) = numbers(r"^best objective: (\d+) with 2 nodes removed$", out)
    assert rows[-1][2] == best


def test_the_time_limit_ends_the_run():
    result = run("--nodes", 300, "--time-limit", 1)
    assert result.returncode == 0, result.stderr
    (setup,) = numbers(r"^setup: (\d+\.\d+) s", result.stdout)
    (search,) = numbers(r"^search: \d+ generations in (\d+\.\d+) s", result.stdout)
    # The limit counts the setup in, and the run stops at the first
    # generation that ends past it.
    assert 0.9 <= setup + search <= 3
    assert progress_rows(result.stdout)[-1][1] >= 1.0


def test_output_closed_early_ends_the_run_quietly():
    # A long run with frequent progress lines: it writes again soon after
    # the reader has gone.
    with started("--nodes", 300, "--time-limit", 600, "--progress-interval", 0.01) as process:
        assert process.stdout.readline().startswith("graph: ")
        assert process.stdout.readline().startswith("problem: ")
        process.stdout.close()
        assert process.wait(timeout=60) == 128 + signal.SIGPIPE
        assert process.stderr.read() == ""


PROGRESS_ROW = r"^ +\d+ +\d+\.\d +\d+$"


@pytest.mark.parametrize(
    "args, ready, delay",
    [
        # A graph whose initialize() takes several seconds; the signal
        # comes a second after the line printed just before it starts.
        (["--nodes", 5000], r"^initializing: ", 1.0),
        (["--nodes", 300, "--progress-interval", 0.01], PROGRESS_ROW, 0.0),
    ],
    ids=["initialize", "generations"],
)
def test_ctrl_c_prints_the_best_so_far_and_exits_130(args, ready, delay):
    with started(*args, "--time-limit", 600) as process:
        seen = []
        for line in process.stdout:
            seen.append(line)
            if re.match(ready, line):
                break
        time.sleep(delay)
        process.send_signal(signal.SIGINT)
        rest, errors = process.communicate(timeout=60)
    out = "".join(seen) + rest
    assert process.returncode == 128 + signal.SIGINT, out + errors
    assert errors == ""
    assert re.search(r"^interrupted$", out, re.MULTILINE)
    (budget,) = numbers(r"^problem: CNP, budget (\d+)$", out)
    # The driver itself checks the objective against the removed nodes; it
    # would exit with status 1 if they differed.
    (best,) = numbers(rf"^best objective: (\d+) with {int(budget)} nodes removed$", out)
    (removed,) = re.findall(r"^removed nodes: (.*)$", out, re.MULTILINE)
    assert len(set(removed.split())) == budget
    if ready == PROGRESS_ROW:
        assert progress_rows(out)[-1][2] == best
    else:
        assert "initial best objective" not in out
        numbers(r"^search: (0) generations", out)


def test_ctrl_c_before_the_search_exits_130_without_a_traceback():
    # Generating a graph this large takes seconds.
    with started("--problem", "dcnp", "--nodes", 10**6, "--time-limit", 600) as process:
        time.sleep(1)
        process.send_signal(signal.SIGINT)
        out, errors = process.communicate(timeout=60)
    assert process.returncode == 128 + signal.SIGINT, errors
    assert (out, errors) == ("interrupted\n", "")


# Node ids are used as written: this file has a billion nodes, each with a
# neighbour set, which fits none of the memory limits below.
HUGE_ID_DIMACS = "p edge 2 1\ne 1 1000000000\n"
# Two million nodes: read in 200 MB, but not copied into Python sets in 400.
WIDE_DIMACS = "p edge 2000000 1\ne 0 1\n"
# Standard output buffered, as users have it, so that a write fails at the
# end of a short run; and unbuffered, so that it fails at the first line.
BUFFERED = {name: value for name, value in ENV.items() if name != "PYTHONUNBUFFERED"}
UNBUFFERED = dict(ENV, PYTHONUNBUFFERED="1")
NO_MODULE = ["-I", "-S"]  # neither PYTHONPATH nor site-packages: no _vizizi
TOO_LARGE = "too large for this machine's memory"


@pytest.mark.parametrize(
    "graph, args, how, status, message",
    [
        (HUGE_ID_DIMACS, [], {"memory": 512 * MiB}, 2, f"GRAPH: {TOO_LARGE}"),
        (WIDE_DIMACS, [], {"memory": 400 * MiB}, 2, f"GRAPH: {TOO_LARGE}"),
        # Memory runs out while the graph is generated, in Python or in the
        # module.
        (
            None, ["--problem", "dcnp", "--nodes", 3 * 10**6], {"memory": 256 * MiB}, 2,
            f"the generated graph of 3000000 nodes is {TOO_LARGE}",
        ),
        (
            None, [], {"stdout": "/dev/full", "env": BUFFERED}, 1,
            "cannot write the output: No space left on device",
        ),
        (
            None, [], {"stdout": "/dev/full", "env": UNBUFFERED}, 1,
            "cannot write the output: No space left on device",
        ),
        (
            None, [], {"flags": NO_MODULE}, 1,
            f"_vizizi is not installed for {sys.executable} (Python {sys.version_info.major}."
            f"{sys.version_info.minor}); use the project's "
            ".venv/bin/python, or bash scripts/run-example.sh",
        ),
    ],
    ids=[
        "huge-id", "graph-copy", "generated-graph", "full-device-buffered",
        "full-device-unbuffered", "no-module",
    ],
)  # fmt: skip
def test_a_run_that_cannot_go_on_ends_with_one_line(write_file, graph, args, how, status, message):
    path = write_file(graph, "graph.dimacs") if graph else None
    with contextlib.ExitStack() as stack:
        if "stdout" in how:
            how = dict(how, stdout=stack.enter_context(open(how["stdout"], "w")))
        result = run(*filter(None, [path]), *args, "--generations", 3, **how)
    assert result.returncode == status, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert lines[0].startswith("run_search.py: error: ")
    assert message.replace("GRAPH", str(path)) in lines[0]


@pytest.mark.parametrize(
    "args, status", [(["--help"], 0), (["--nodes", 5], 2)], ids=["help", "argument-error"]
)
def test_help_and_argument_errors_need_no_module(args, status):
    result = run(*args, flags=NO_MODULE)
    assert result.returncode == status, result.stderr
    assert "Traceback" not in result.stderr
    assert (result.stdout + result.stderr).startswith("usage: run_search.py ")
