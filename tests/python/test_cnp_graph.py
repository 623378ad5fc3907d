"""The CNP solution graph as Python sees it: the class, its factory on
ProblemData, argument conventions, errors and the id checks of the binding."""

import gc

import pytest

import _vizizi
from _vizizi import CNP_Graph, ProblemData


def path_data(n):
    data = ProblemData(n)
    for v in range(n):
        data.add_node(v)
    for v in range(n - 1):
        data.add_edge(v, v + 1)
    return data


@pytest.fixture
def path5():
    """Path 0-1-2-3-4 (10 connected pairs) with budget 2."""
    return path_data(5).create_original_graph(2, 7)


def test_public_members():
    names = {name for name in dir(CNP_Graph) if not name.startswith("_")}
    assert names == {
        "clone",
        "update_graph_by_removed_nodes",
        "get_reduced_graph_by_removed_nodes",
        "add_node",
        "remove_node",
        "remove_best_nodes_from_set",
        "is_node_removed",
        "get_num_nodes",
        "get_removed_nodes",
        "set_node_age",
        "get_objective_value",
        "get_random_feasible_graph",
        "get_random_partial_graph",
        "initialize_components_and_mapping",
    }


def test_factory_by_keyword_outlives_its_input():
    data = path_data(4)
    graph = data.create_original_graph(budget=1, seed=3)
    del data
    gc.collect()
    assert isinstance(graph, CNP_Graph)
    assert graph.get_num_nodes() == 4
    assert graph.get_objective_value() == 6
    assert graph.get_removed_nodes() == set()


def test_moves_keep_the_objective(path5):
    path5.remove_node(2)
    assert path5.is_node_removed(2)
    assert path5.get_objective_value() == 2
    path5.remove_node(0)
    assert path5.get_objective_value() == 1
    path5.add_node(2)
    assert path5.get_objective_value() == 6
    assert path5.get_removed_nodes() == {0}
    path5.set_node_age(1, 40)
    path5.initialize_components_and_mapping()
    assert path5.get_objective_value() == 6


def test_unnamed_arguments_are_positional_only(path5):
    with pytest.raises(TypeError):
        path5.remove_node(node=1)
    with pytest.raises(TypeError):
        path5.update_graph_by_removed_nodes(removed={1})
    path5.remove_node(1)
    assert path5.is_node_removed(1)


def test_set_arguments_take_any_set_of_ints(path5):
    with pytest.raises(TypeError):
        path5.update_graph_by_removed_nodes([1, 3])
    path5.update_graph_by_removed_nodes(frozenset({1, 3}))
    assert path5.get_removed_nodes() == {1, 3}
    path5.update_graph_by_removed_nodes({2: "x"}.keys())
    assert path5.get_removed_nodes() == {2}
    assert path5.get_objective_value() == 2


def test_removed_nodes_are_a_new_set(path5):
    path5.remove_node(1)
    removed = path5.get_removed_nodes()
    removed.add(3)
    assert path5.get_removed_nodes() == {1}
    assert path5.get_removed_nodes() is not path5.get_removed_nodes()


def test_empty_graph():
    graph = CNP_Graph()
    assert graph.get_removed_nodes() == set()
    assert graph.get_num_nodes() == 0
    assert graph.get_objective_value() == 0
    graph.initialize_components_and_mapping()
    graph.remove_best_nodes_from_set(set())
    assert graph.clone().get_objective_value() == 0
    assert graph.get_random_feasible_graph(1).get_removed_nodes() == set()


def test_clone_is_independent(path5):
    path5.remove_node(3)
    copy = path5.clone()
    copy.add_node(3)
    copy.remove_node(1)
    assert path5.get_removed_nodes() == {3}
    assert copy.get_removed_nodes() == {1}
    del path5
    gc.collect()
    assert copy.get_objective_value() == 3


def test_reduction_changes_the_graph_itself(path5):
    assert path5.get_reduced_graph_by_removed_nodes({2}) is None
    assert path5.get_num_nodes() == 4
    assert path5.get_objective_value() == 2
    # The budget fell to 1: a feasible completion removes one node.
    assert len(path5.get_random_feasible_graph(seed=4).get_removed_nodes()) == 1


@pytest.mark.parametrize("budget, deleted", [(-(2**31), {0}), (-(2**31) + 1, {0, 2})])
def test_reduction_below_the_smallest_budget_raises_overflow_error(budget, deleted):
    graph = path_data(5).create_original_graph(budget, 0)
    graph.remove_node(3)
    with pytest.raises(OverflowError):
        graph.get_reduced_graph_by_removed_nodes(deleted)
    assert (graph.get_num_nodes(), graph.get_removed_nodes(), graph.get_objective_value()) == (
        5,
        {3},
        3,
    )
    # The budget did not wrap round to the largest int: a completion removes nothing.
    assert graph.get_random_feasible_graph(1).get_removed_nodes() == set()


def test_random_completions(path5):
    path5.remove_node(0)
    partial = path5.get_random_partial_graph(partial_budget=1, seed=11)
    again = path5.get_random_partial_graph(1, 11)
    assert len(partial.get_removed_nodes()) == 1
    assert partial.get_removed_nodes() == again.get_removed_nodes()
    assert len(path5.get_random_feasible_graph(seed=5).get_removed_nodes()) == 2
    assert path5.get_random_partial_graph(9, 1).get_objective_value() == 0
    assert path5.get_random_partial_graph(-3, 1).get_removed_nodes() == set()
    assert path5.get_removed_nodes() == {0}
    del path5
    gc.collect()
    assert partial.get_num_nodes() == 5


def test_greedy_fill(path5):
    path5.remove_best_nodes_from_set(candidate_nodes={0, 1, 3, 4})
    # 1 and 3 leave three single nodes; any other pair leaves more.
    assert path5.get_removed_nodes() == {1, 3}
    assert path5.get_objective_value() == 0


NOT_ENOUGH = "candidate node set does not contain enough available nodes to reach budget"


@pytest.mark.parametrize(
    "removed, candidates, message",
    [
        (set(), {0, 2, 3}, "candidate node is not present in the graph"),
        (set(), set(), NOT_ENOUGH),
        ({3}, {3}, NOT_ENOUGH),
        (set(), {4}, NOT_ENOUGH),
    ],
)
def test_greedy_fill_errors(removed, candidates, message):
    """On the path 1-2-3-4 (node 0 deleted, budget 2)."""
    graph = path_data(5).create_original_graph(3, 0)
    graph.get_reduced_graph_by_removed_nodes({0})
    graph.update_graph_by_removed_nodes(removed)
    with pytest.raises(ValueError) as error:
        graph.remove_best_nodes_from_set(candidate_nodes=candidates)
    assert str(error.value) == message
    assert graph.get_removed_nodes() == removed


# Every id a caller passes, alone or in a set, is checked against the ids the
# graph was built with before anything changes.
@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.remove_node(5),
        lambda g: g.remove_node(-1),
        lambda g: g.add_node(5),
        lambda g: g.is_node_removed(2147483647),
        lambda g: g.set_node_age(5, 1),
        lambda g: g.set_node_age(-2, 1),
        lambda g: g.update_graph_by_removed_nodes({0, 5}),
        lambda g: g.get_reduced_graph_by_removed_nodes({1, -1}),
        lambda g: g.remove_best_nodes_from_set(candidate_nodes={0, 9}),
    ],
)
def test_ids_outside_the_graph_raise_index_error(path5, call):
    path5.remove_node(1)
    before = (path5.get_objective_value(), path5.get_removed_nodes(), path5.get_num_nodes())
    with pytest.raises(IndexError, match=r"node id -?\d+ is outside 0 to 4"):
        call(path5)
    assert (path5.get_objective_value(), path5.get_removed_nodes(), path5.get_num_nodes()) == before
    assert len(path5.get_random_feasible_graph(3).get_removed_nodes()) == 2


def test_ids_on_an_empty_graph_raise_index_error():
    with pytest.raises(IndexError, match="node id 0 is outside the graph, which has no nodes"):
        CNP_Graph().remove_node(0)
    with pytest.raises(IndexError):
        CNP_Graph().update_graph_by_removed_nodes({0})


def test_factory_refuses_ids_not_numbered_from_zero(tmp_path):
    # A count-prefixed adjacency list numbered from 1.
    file = tmp_path / "from_one.txt"
    file.write_text("3\n1: 2\n2: 1 3\n3: 2\n")
    data = ProblemData.read_from_adjacency_list_file(str(file))
    with pytest.raises(ValueError, match=r"node ids 0 to num_nodes\(\) - 1"):
        data.create_original_graph(1, 0)

    gap = ProblemData(3)
    gap.add_edge(0, 2)
    with pytest.raises(ValueError, match=r"node ids 0 to num_nodes\(\) - 1"):
        gap.create_original_graph(1, 0)


def test_factory_refuses_more_pairs_than_an_int_objective_holds():
    assert path_data(65536).create_original_graph(0, 0).get_objective_value() == 2147450880
    with pytest.raises(OverflowError, match="2147516416"):
        path_data(65537).create_original_graph(0, 0)


def test_module_registers_the_class():
    assert _vizizi.CNP_Graph is CNP_Graph
