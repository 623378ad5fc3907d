import pathlib
import random
import re
import time

import pytest

from _vizizi import ProblemData


def edges_of(graph):
    adj = graph.get_adj_list()
    return {frozenset((u, v)) for u, nbrs in enumerate(adj) for v in nbrs}


def summary(graph):
    return graph.get_nodes_set(), len(graph.get_adj_list()), edges_of(graph)


def E(*pairs):
    return {frozenset(p) for p in pairs}


# ---------------------------------------------------------------- built by hand


def test_constructor_sizes_the_adjacency_but_adds_no_node():
    for count in (0, 5):
        graph = ProblemData(count)
        assert graph.num_nodes() == 0
        assert graph.get_adj_list() == [set()] * count
    graph = ProblemData(3)
    graph.add_node(7)
    assert summary(graph) == ({7}, 8, set())
    assert graph.num_nodes() == 1


def test_edges_are_undirected_and_collapse():
    graph = ProblemData(0)
    graph.add_edge(1, 2)
    graph.add_edge(2, 1)
    graph.add_edge(2, 2)
    graph.add_edge(10, 11)
    assert graph.get_adj_list()[2] == {1, 2}
    assert graph.get_adj_list()[1] == {2}
    assert summary(graph) == ({1, 2, 10, 11}, 12, E((1, 2), (2, 2), (10, 11)))


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: ProblemData(-1), ValueError, "vector::_M_default_append"),
        (lambda: ProblemData(3).add_node(-1), ValueError, "node ID must be non-negative"),
        (lambda: ProblemData(3).add_edge(4, -2), ValueError, "node IDs must be non-negative"),
    ],
)
def test_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_failed_edge_changes_nothing():
    graph = ProblemData(2)
    with pytest.raises(ValueError):
        graph.add_edge(4, -2)
    assert summary(graph) == (set(), 2, set())


def test_returned_containers_are_copies():
    graph = ProblemData(0)
    graph.add_edge(0, 1)
    graph.get_nodes_set().add(5)
    graph.get_adj_list()[0].add(9)
    assert summary(graph) == ({0, 1}, 2, E((0, 1)))


@pytest.mark.parametrize(
    "call",
    [
        lambda: ProblemData(3.0),
        lambda: ProblemData(None),
        lambda: ProblemData(),
        lambda: ProblemData(2**31),
        lambda: ProblemData(3).add_node("1"),
        lambda: ProblemData.read_from_dimacs_edge_file(pathlib.Path("x")),
        lambda: ProblemData.read_from_adjacency_list_file(None),
    ],
)
def test_wrong_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_bool_and_index_objects_convert_to_int():
    assert len(ProblemData(True).get_adj_list()) == 1


# ---------------------------------------------------------------- DIMACS


DIMACS_CASES = [
    ("", (set(), 0, set())),
    ("c only a comment\nc another\n", (set(), 0, set())),
    ("p edge 3 0\n", ({0, 1, 2}, 3, set())),
    ("p edge 0 0\n", (set(), 0, set())),
    ("p edge 0 0\ne 2 3\n", ({2, 3}, 4, E((2, 3)))),
    ("p edge 4 2\ne 1 2\ne 3 4\n", ({0, 1, 2, 3, 4}, 5, E((1, 2), (3, 4)))),
    ("e 5 3\ne 10 11\n", ({0, 1, 2, 3, 4, 5, 10, 11}, 12, E((5, 3), (10, 11)))),
    ("e 1 2\np edge 3 1\ne 0 1\n", ({0, 1, 2}, 3, E((0, 1)))),
    ("p edge 3 1\ne 1 2x more text\ne 0 1\n", ({0, 1, 2}, 3, E((1, 2), (0, 1)))),
    ("p edge 3 1\ne\n1\n\n2\n", ({0, 1, 2}, 3, E((1, 2)))),
    ("p edge 5 2\ne 1 2 e 3 4\n", (set(range(5)), 5, E((1, 2), (3, 4)))),
    ("p edge 5 1\ne 1 2 c 3 4\ne 0 4\n", (set(range(5)), 5, E((1, 2), (0, 4)))),
    ("p edge 4 1\r\ne 0 1\r\ne 2 3\r\n", (set(range(4)), 4, E((0, 1), (2, 3)))),
    ("p edge 4 9\nE 0 1\nedge 0 2\ne1 0 3\nn 1\nP edge 9 9\n", (set(range(4)), 4, set())),
    ("p edge 4 1\ne 3 3\ne 1 2\ne 1 2\n", (set(range(4)), 4, E((3, 3), (1, 2)))),
    ("p\nedge\n3\n0\n", ({0, 1, 2}, 3, set())),
]


@pytest.mark.parametrize("text, expected", DIMACS_CASES)
def test_dimacs_reader(write_file, text, expected):
    assert summary(ProblemData.read_from_dimacs_edge_file(write_file(text))) == expected


DIMACS_FAILURES = [
    ("p edge 5\ne 1 2\n", RuntimeError, "Malformed DIMACS problem line"),
    ("p edge -1 0\n", RuntimeError, "Malformed DIMACS problem line"),
    ("p edge 3\n", RuntimeError, "Malformed DIMACS problem line"),
    ("p edge 3 99999999999\n", RuntimeError, "Malformed DIMACS problem line"),
    ("p edge 3 1\ne 1", RuntimeError, "Malformed DIMACS edge line"),
    ("p edge 3 1\ne 1.5 2\n", RuntimeError, "Malformed DIMACS edge line"),
    ("p edge 3 1\ne 1 4294967296\n", RuntimeError, "Malformed DIMACS edge line"),
    ("e -1 -1\n", ValueError, "node IDs must be non-negative"),
    ("e -1 4\n", ValueError, "node IDs must be non-negative"),
    ("e -2 -5\n", ValueError, "vector::_M_default_append"),
    ("p edge 3 1\ne 0 -1\n", ValueError, "node IDs must be non-negative"),
]


@pytest.mark.parametrize("text, exc, message", DIMACS_FAILURES)
def test_dimacs_reader_failures(write_file, text, exc, message):
    with pytest.raises(exc) as info:
        ProblemData.read_from_dimacs_edge_file(write_file(text))
    assert str(info.value) == message


# ---------------------------------------------------------------- adjacency list


ADJACENCY_CASES = [
    ("3\n0: 1 2\n1: 0\n2: 0\n", ({0, 1, 2}, 3, E((0, 1), (0, 2)))),
    ("0\nanything at all\n", (set(), 0, set())),
    ("2\n0: 1\n1: 0\n7: 8\n", ({0, 1}, 2, E((0, 1)))),
    ("2\n1: 2\n2: 1\n", ({1, 2}, 3, E((1, 2)))),
    ("1\n4: 1\n", ({1, 4}, 5, E((1, 4)))),
    ("2\n0:\n1: 0\n", ({0, 1}, 2, E((0, 1)))),
    ("1\n0: 1 x\n", ({0, 1}, 2, E((0, 1)))),
    ("1\n0", ({0}, 1, set())),
    ("2\n0:1 2\n3\n:\t4\n", ({0, 1, 2, 3, 4}, 5, E((0, 1), (0, 2), (3, 4)))),
    ("3\r\n0: 1\r\n\r\n1: 0 2\r\n2: 1\r\n", ({0, 1, 2}, 3, E((0, 1), (1, 2)))),
    ("2\n0: 1\n0: 2\n", ({0, 1, 2}, 3, E((0, 1), (0, 2)))),
    ("1\n0: 1 2   ", ({0, 1, 2}, 3, E((0, 1), (0, 2)))),
]


@pytest.mark.parametrize("text, expected", ADJACENCY_CASES)
def test_adjacency_reader(write_file, text, expected):
    assert summary(ProblemData.read_from_adjacency_list_file(write_file(text))) == expected


ADJACENCY_FAILURES = [
    ("abc\n", RuntimeError, "Failed to read node count from file"),
    ("", RuntimeError, "Failed to read node count from file"),
    ("99999999999\n", RuntimeError, "Failed to read node count from file"),
    ("-1\n", ValueError, "vector::_M_default_append"),
    ("2\n0 1\n", RuntimeError, "Malformed adjacency-list separator"),
    ("2\n0: 1 x\n1: 0\n", RuntimeError, "Failed to read node id from adjacency-list file"),
    ("2\n0: 1,2\n1: 0\n", RuntimeError, "Failed to read node id from adjacency-list file"),
    ("3\n0: 1\n", RuntimeError, "Failed to read node id from adjacency-list file"),
    ("1\n-3: 1\n", ValueError, "node ID must be non-negative"),
    ("1\n0: -3\n", ValueError, "node IDs must be non-negative"),
    ("1\n0: 3000000000\n1: 0\n", None, None),
]


@pytest.mark.parametrize("text, exc, message", ADJACENCY_FAILURES[:-1])
def test_adjacency_reader_failures(write_file, text, exc, message):
    with pytest.raises(exc) as info:
        ProblemData.read_from_adjacency_list_file(write_file(text))
    assert str(info.value) == message


def test_out_of_range_neighbour_ends_the_record(write_file):
    # The overlong number fails the extraction: the record ends there, and the
    # next record cannot be read from the failed stream.
    with pytest.raises(RuntimeError, match="Failed to read node id"):
        ProblemData.read_from_adjacency_list_file(write_file("2\n0: 1 3000000000\n1: 0\n"))
    graph = ProblemData.read_from_adjacency_list_file(write_file("1\n0: 1 3000000000\n"))
    assert summary(graph) == ({0, 1}, 2, E((0, 1)))


READERS = [ProblemData.read_from_dimacs_edge_file, ProblemData.read_from_adjacency_list_file]


@pytest.mark.parametrize("reader", READERS)
def test_missing_file(tmp_path, reader):
    name = str(tmp_path / "no such file.txt")
    with pytest.raises(RuntimeError) as info:
        reader(name)
    assert str(info.value) == "Cannot open file: " + name


@pytest.mark.parametrize("reader", READERS)
def test_read_errors_name_the_file(tmp_path, reader):
    """A directory, and a file that opens but fails on its first read, are
    read errors, not empty files."""
    names = [str(tmp_path)]
    if pathlib.Path("/proc/self/mem").exists():
        names.append("/proc/self/mem")  # address 0 of this process is not mapped
    for name in names:
        with pytest.raises(RuntimeError) as info:
            reader(name)
        assert str(info.value) == "Cannot read file: " + name


@pytest.mark.parametrize("reader", READERS)
def test_names_with_a_null_character_raise_value_error(write_file, reader):
    """As Python's open does. The part before the null character names a
    valid graph file, which must not be read in its place."""
    name = write_file("1\n0: 1\n")
    for bad_name in (name + "\0.txt", (name + "\0.txt").encode()):
        with pytest.raises(ValueError, match="null character"):
            reader(bad_name)


def test_readers_accept_bytes_names(write_file):
    name = write_file("p edge 2 1\ne 0 1\n")
    assert ProblemData.read_from_dimacs_edge_file(name.encode()).num_nodes() == 2


def test_readers_are_static_and_work_on_an_instance(write_file):
    name = write_file("1\n0: 1\n")
    assert ProblemData(0).read_from_adjacency_list_file(name).num_nodes() == 2


# ---------------------------------------------------------------- robustness

SEED_FILES = [
    b"p edge 6 5\ne 0 1\ne 1 2\ne 2 3\ne 3 4\ne 4 5\n",
    b"c comment\np edge 4 3\ne 0 1 e 1 2\ne 2 3\n",
    b"4\n0: 1 2\n1: 0\n2: 0 3\n3: 2\n",
    b"3\r\n0:1\r\n1:0 2\r\n2:1\r\n",
]
TOKENS = [b"p", b"e", b"c", b":", b"-", b"\n", b"\r\n", b" ", b"\t", b"-1", b"2147483648",
          b"99999999999", b"-2147483649", b"x", b"1.5", b"\x00", b"\xff", b"edge"]


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        choice = rng.random()
        pos = rng.randint(0, len(data))
        if choice < 0.4:
            data[pos:pos] = rng.choice(TOKENS)
        elif choice < 0.7 and data:
            del data[pos:pos + rng.randint(1, 3)]
        elif data:
            data[min(pos, len(data) - 1)] = rng.randrange(256)
    return bytes(data)


def allocates_per_id(data):
    """A valid id in the millions sizes the graph to match: real memory, not a fault."""
    return any(100_000 <= int(run) <= 2**31 - 1 for run in re.findall(rb"\d{6,10}", data))


def test_readers_never_crash_on_bad_input(write_file):
    """Random and mutated files end in a graph or a Python exception."""
    rng = random.Random(20261214)
    deadline = time.monotonic() + 10
    cases = 0
    while time.monotonic() < deadline and cases < 3000:
        if rng.random() < 0.3:
            data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))
        else:
            data = mutate(rng, rng.choice(SEED_FILES))
        if allocates_per_id(data):
            continue
        name = write_file(data, "fuzz.txt")
        for reader in READERS:
            try:
                graph = reader(name)
            except (RuntimeError, ValueError, MemoryError):
                continue
            # A graph that was read is consistent: symmetric edges between nodes.
            nodes = graph.get_nodes_set()
            adj = graph.get_adj_list()
            for u, nbrs in enumerate(adj):
                for v in nbrs:
                    assert u in adj[v] and u in nodes and v in nodes
        cases += 1
    assert cases > 100
