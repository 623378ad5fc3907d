"""The DCNP solution graph as Python sees it: the factory, the class surface,
the node-id checks at the boundary, moves, completions and move choices."""

import random
import subprocess
import sys
import textwrap
from collections import deque

import pytest

from _vizizi import DCNP_Graph, ProblemData


def make_problem(n, edges):
    problem = ProblemData(n)
    for v in range(n):
        problem.add_node(v)
    for u, v in edges:
        problem.add_edge(u, v)
    return problem


def path(n):
    return make_problem(n, [(v, v + 1) for v in range(n - 1)])


def pairs_within(n, edges, distance, removed):
    """Pairs of nodes that are not removed and are joined within `distance`
    hops through nodes that are not removed, by breadth-first search."""
    adj = [set() for _ in range(n)]
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    total = 0
    for source in range(n):
        if source in removed:
            continue
        depth = {source: 0}
        queue = deque([source])
        while queue:
            u = queue.popleft()
            if depth[u] == distance:
                continue
            for w in adj[u]:
                if w not in depth and w not in removed:
                    depth[w] = depth[u] + 1
                    queue.append(w)
        total += len(depth) - 1
    return total // 2


@pytest.mark.parametrize(
    "n, distance, objective",
    [(3, 1, 2), (3, 2, 3), (4, 2, 5), (4, 9, 6)],
)
def test_factory_builds_the_reach_of_a_path(n, distance, objective):
    graph = path(n).create_original_dcnp_graph(1, distance, 0)
    assert isinstance(graph, DCNP_Graph)
    assert graph.get_objective_value() == objective
    assert graph.calculate_khop_tree_size() == objective
    assert graph.get_num_nodes() == n
    assert graph.get_removed_nodes() == set()


def test_factory_takes_keywords_and_outlives_its_input():
    problem = path(4)
    graph = problem.create_original_dcnp_graph(budget=2, distance=2, seed=5)
    del problem
    assert graph.get_objective_value() == 5
    assert len(graph.get_random_feasible_graph(seed=1).get_removed_nodes()) == 2


@pytest.mark.parametrize("distance", [0, -3])
def test_factory_refuses_a_non_positive_distance(distance):
    with pytest.raises(ValueError, match="^DCNP distance must be positive$"):
        path(3).create_original_dcnp_graph(1, distance, 0)
    with pytest.raises(ValueError, match="^DCNP distance must be positive$"):
        path(3).create_original_dcnp_graph(budget=1, distance=distance, seed=0)


@pytest.mark.parametrize("edges", [[(1, 2), (2, 3)], [(0, 2)]])
def test_factory_refuses_ids_that_are_not_zero_to_n_minus_one(edges):
    problem = ProblemData(0)
    for u, v in edges:
        problem.add_edge(u, v)
    with pytest.raises(ValueError, match=r"^solution graphs need node ids 0 to num_nodes\(\) - 1$"):
        problem.create_original_dcnp_graph(1, 2, 0)


def test_factory_refuses_more_pairs_than_an_int_holds():
    # Within two hops all 65537 nodes of this star are joined pairwise:
    # 2147516416 pairs. Within one hop only its edges count.
    star = make_problem(65537, [(0, leaf) for leaf in range(1, 65537)])
    with pytest.raises(OverflowError, match="exceed 2147483647"):
        star.create_original_dcnp_graph(5, 2, 0)
    assert star.create_original_dcnp_graph(5, 1, 0).get_objective_value() == 65536


TOO_LARGE_FOR_MEMORY = {
    # A centre joined to 200 hubs of 400 leaves each: within four hops every
    # two of its 80,201 nodes are joined, some 3.2e9 pairs, whose reach lists
    # would take about 25 GB.
    "centre, hubs and leaves": (
        """
        problem = ProblemData(80201)
        leaf = 201
        for hub in range(1, 201):
            problem.add_edge(0, hub)
            for _ in range(400):
                problem.add_edge(hub, leaf)
                leaf += 1
        """,
        4,
    ),
    # 3,667 isolated nodes, then 258 hubs joined pairwise with 256 leaves
    # each: within three hops every two of the hubs' 66,306 nodes are
    # joined, 2,198,209,665 pairs, whose reach lists would take about 17 GB.
    # Counted node by node, the pairs certain to exist pass the limit only
    # once the last node is counted. Within one hop only the edges count.
    "isolated nodes first, then a clique of hubs with leaves": (
        """
        problem = ProblemData(69973)
        for node in range(3667):
            problem.add_node(node)
        hubs = range(3667, 3667 + 258)
        for hub in hubs:
            for other in range(hub + 1, hubs.stop):
                problem.add_edge(hub, other)
        leaf = hubs.stop
        for hub in hubs:
            for _ in range(256):
                problem.add_edge(hub, leaf)
                leaf += 1
        assert problem.create_original_dcnp_graph(1, 1, 0).get_objective_value() == 99201
        """,
        3,
    ),
}


@pytest.mark.parametrize("name", TOO_LARGE_FOR_MEMORY)
def test_factory_refuses_a_graph_too_large_for_memory_before_building_it(name):
    # The refusal must come first: the process is capped at 1 GiB of address
    # space.
    build, distance = TOO_LARGE_FOR_MEMORY[name]
    code = textwrap.dedent(
        """
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        from _vizizi import ProblemData
        """
    ) + textwrap.dedent(build) + textwrap.dedent(
        f"""
        try:
            problem.create_original_dcnp_graph(1, {distance}, 0)
        except OverflowError as error:
            print("refused:", error)
        """
    )
    process = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=300
    )
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip() == "refused: node pairs within distance exceed 2147483647"


def test_members_and_their_order():
    names = [name for name in vars(DCNP_Graph) if not name.startswith("_")]
    assert names == [
        "clone",
        "update_graph_by_removed_nodes",
        "get_reduced_graph_by_removed_nodes",
        "add_node",
        "remove_node",
        "is_node_removed",
        "get_num_nodes",
        "get_removed_nodes",
        "set_node_age",
        "get_objective_value",
        "get_random_feasible_graph",
        "get_random_partial_graph",
        "build_tree",
        "calculate_khop_tree_size",
        "find_best_node_to_remove",
        "find_best_node_to_add",
        "random_select_node_to_remove",
    ]
    assert "-> set" in DCNP_Graph.get_removed_nodes.__doc__


def test_arguments_convert_as_the_module_does():
    graph = path(4).create_original_dcnp_graph(1, 2, 0)
    with pytest.raises(TypeError):
        graph.remove_node(node=1)
    with pytest.raises(TypeError):
        graph.update_graph_by_removed_nodes([1])
    with pytest.raises(TypeError):
        graph.remove_node(1.0)
    graph.update_graph_by_removed_nodes(frozenset({1}))
    assert graph.get_objective_value() == 1
    removed = graph.get_removed_nodes()
    removed.add(3)
    assert graph.get_removed_nodes() == {1}


# Each call names an id outside 0 to 3, as an argument or in a set.
OUT_OF_RANGE_CALLS = [
    ("remove_node", (4,)),
    ("remove_node", (-1,)),
    ("add_node", (4,)),
    ("is_node_removed", (7,)),
    ("set_node_age", (4, 10)),
    ("update_graph_by_removed_nodes", ({0, 4},)),
    ("get_reduced_graph_by_removed_nodes", ({2, -5},)),
]


@pytest.mark.parametrize("method, args", OUT_OF_RANGE_CALLS)
def test_node_ids_outside_the_graph_raise_index_error_and_change_nothing(method, args):
    graph = path(4).create_original_dcnp_graph(2, 2, 0)
    graph.remove_node(2)
    with pytest.raises(IndexError, match="outside 0 to 3"):
        getattr(graph, method)(*args)
    assert graph.get_removed_nodes() == {2}
    assert graph.get_objective_value() == 1
    # The budget is untouched (a reduction would have lowered it).
    assert len(graph.get_random_feasible_graph(1).get_removed_nodes()) == 2


def test_an_empty_graph_has_no_valid_id():
    with pytest.raises(IndexError, match="which has no nodes"):
        DCNP_Graph().remove_node(0)


def test_moves_follow_a_breadth_first_recount():
    rng = random.Random(4)
    n = 40
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(70)]
    problem = make_problem(n, edges)
    for distance in (1, 2, 3):
        graph = problem.create_original_dcnp_graph(5, distance, 1)
        removed = set()
        for _ in range(60):
            v = rng.randrange(n)
            if v in removed:
                graph.add_node(v)
                removed.discard(v)
            else:
                graph.remove_node(v)
                removed.add(v)
            assert graph.get_objective_value() == pairs_within(n, edges, distance, removed)
            assert graph.is_node_removed(v) == (v in removed)
        assert graph.get_removed_nodes() == removed


def test_reduction_works_in_place():
    graph = path(4).create_original_dcnp_graph(3, 2, 0)
    assert graph.get_reduced_graph_by_removed_nodes({1}) is None
    assert graph.get_num_nodes() == 4
    assert not graph.is_node_removed(1)
    assert graph.get_objective_value() == 1
    # The budget fell by one: a feasible completion removes two nodes now.
    assert len(graph.get_random_feasible_graph(3).get_removed_nodes()) == 2


@pytest.mark.parametrize("budget, deleted", [(-(2**31), {0}), (-(2**31) + 1, {0, 2})])
def test_reduction_below_the_smallest_budget_raises_overflow_error(budget, deleted):
    graph = path(5).create_original_dcnp_graph(budget, 2, 0)
    graph.remove_node(3)
    with pytest.raises(OverflowError):
        graph.get_reduced_graph_by_removed_nodes(deleted)
    assert graph.get_removed_nodes() == {3}
    assert graph.get_objective_value() == 3  # nothing deleted: 0-1-2 still joined
    # The budget did not wrap round to the largest int: a completion removes nothing.
    assert graph.get_random_feasible_graph(1).get_removed_nodes() == set()


def test_completions_are_new_graphs_and_leave_the_source_alone():
    graph = path(6).create_original_dcnp_graph(2, 2, 7)
    graph.remove_node(0)
    partial = graph.get_random_partial_graph(partial_budget=3, seed=9)
    assert isinstance(partial, DCNP_Graph)
    assert len(partial.get_removed_nodes()) == 3
    assert partial.get_random_partial_graph(3, 9).get_removed_nodes() == partial.get_removed_nodes()
    assert graph.get_removed_nodes() == {0}
    assert graph.get_random_partial_graph(0, 1).get_removed_nodes() == set()
    everything = graph.get_random_partial_graph(10, 1)
    assert everything.get_removed_nodes() == set(range(6))
    assert everything.get_objective_value() == 0

    copy = graph.clone()
    copy.add_node(0)
    assert graph.is_node_removed(0) and not copy.is_node_removed(0)


def test_move_choices_on_small_graphs():
    graph = path(3).create_original_dcnp_graph(1, 1, 0)
    assert graph.find_best_node_to_remove() == 1
    assert graph.find_best_node_to_add() == -1
    graph.remove_node(1)
    assert graph.find_best_node_to_remove() in (0, 2)
    assert graph.find_best_node_to_add() == 1
    assert graph.get_removed_nodes() == {1}

    star = make_problem(5, [(0, leaf) for leaf in range(1, 5)])
    graph = star.create_original_dcnp_graph(2, 1, 0)
    graph.update_graph_by_removed_nodes({0, 3})
    assert graph.find_best_node_to_add() == 3
    assert graph.random_select_node_to_remove() in (1, 2, 4)

    graph.update_graph_by_removed_nodes(set(range(5)))
    assert graph.random_select_node_to_remove() == -1
    assert graph.find_best_node_to_remove() == -1


def test_an_empty_graph_offers_no_node():
    graph = DCNP_Graph()
    assert graph.get_num_nodes() == 0
    assert graph.get_objective_value() == 0
    assert graph.find_best_node_to_remove() == -1
    assert graph.find_best_node_to_add() == -1
    with pytest.raises(ValueError, match="^max must be positive$"):
        graph.random_select_node_to_remove()


def test_a_clone_chooses_as_its_source_does():
    rng = random.Random(2)
    problem = make_problem(30, [(rng.randrange(30), rng.randrange(30)) for _ in range(25)])
    graph = problem.create_original_dcnp_graph(3, 2, 11)
    copy = graph.clone()
    assert [graph.random_select_node_to_remove() for _ in range(10)] == [
        copy.random_select_node_to_remove() for _ in range(10)
    ]
    assert graph.find_best_node_to_remove() == copy.find_best_node_to_remove()
