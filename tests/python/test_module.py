import operator
import re
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import pytest

import _vizizi

DOC = (
    "\n        ViZIZI - Python bindings for two-population memetic search"
    "\n        for Critical Node Problems.\n    "
)

CLASSES = [
    "ProblemData",
    "CNP_Graph",
    "DCNP_Graph",
    "DualPopulation",
    "DCNPDualPopulation",
    "SolverConfig",
    "CHNSConfig",
    "IterationEvent",
    "ExchangeReport",
    "ExchangeEvent",
    "LocalSearchResult",
]
FUNCTIONS = ["run_chns", "run_dcnp_chns", "resolve_chns_config", "deterministic_seed"]


def test_docstring_is_exact():
    assert _vizizi.__doc__ == DOC


def test_public_names_in_registration_order():
    public = [name for name in vars(_vizizi) if not name.startswith("_")]
    assert public == CLASSES + FUNCTIONS


def test_classes_take_no_new_attributes():
    config = _vizizi.SolverConfig()
    with pytest.raises(AttributeError):
        config.population = 4


def signatures():
    """Every signature line that help() shows: methods, properties and
    module functions."""
    for name in CLASSES:
        for member in vars(getattr(_vizizi, name)).values():
            parts = [member.fget, member.fset] if isinstance(member, property) else [member]
            for part in parts:
                doc = getattr(part, "__doc__", None)
                if part is not None and doc and "(self" in doc:
                    yield doc
    for name in FUNCTIONS:
        yield getattr(_vizizi, name).__doc__


def test_signatures_name_python_classes():
    docs = list(signatures())
    assert not [doc for doc in docs if "::" in doc]
    assert any("config: _vizizi.SolverConfig" in doc for doc in docs)
    assert any("-> list[_vizizi.IterationEvent]" in doc for doc in docs)
    assert any("-> _vizizi.CHNSConfig" in doc for doc in docs)


UNINITIALIZED = r"""
import re, sys
import _vizizi as vz

def sample(annotation):
    # An argument of the annotated type, so that only `self` can fail.
    if annotation.startswith("collections.abc.Set"):
        return set()
    if "SupportsInt" in annotation:
        return 0
    if "SupportsFloat" in annotation:
        return 0.0
    if annotation in ("str", "bool"):
        return {"str": "", "bool": False}[annotation]
    return getattr(vz, annotation.removeprefix("_vizizi."))()

def arguments(doc):
    inside = doc[doc.index("(") + 1:doc.index(") ->")]
    params = re.split(r", (?![^\[]*\])", inside)[1:]
    return [sample(param.split(": ", 1)[1]) for param in params]

def outcome(call):
    try:
        call()
    except TypeError as error:
        return "refused" if "not initialized" in str(error) else "other: " + str(error)
    except Exception as error:
        return "other: " + repr(error)
    return "ran"

for name in sys.argv[1:]:
    cls = getattr(vz, name)
    for attr, member in vars(cls).items():
        if attr.startswith("_"):
            continue
        blank = cls.__new__(cls)
        if isinstance(member, property):
            print(name, attr, "get", outcome(lambda: member.fget(blank)))
            if member.fset is not None:
                value = arguments(member.fset.__doc__)
                print(name, attr, "set", outcome(lambda: member.fset(blank, *value)))
        elif type(member).__name__ == "instancemethod":
            args = arguments(member.__doc__)
            print(name, attr, "call", outcome(lambda: getattr(blank, attr)(*args)))
"""


@pytest.mark.parametrize("name", CLASSES)
def test_every_member_of_an_instance_without_init_raises_type_error(name):
    # In a separate interpreter: before, such calls crashed it.
    process = subprocess.run([sys.executable, "-c", UNINITIALIZED, name], capture_output=True,
                             text=True, timeout=60)
    assert process.returncode == 0, process.stderr[-2000:]
    lines = process.stdout.splitlines()
    assert lines, "no member was tried"
    assert [line for line in lines if not line.endswith(" refused")] == []


UNINITIALIZED_ARGUMENTS = r"""
import _vizizi as vz

data = vz.ProblemData(3)
for node in range(3):
    data.add_node(node)
graph = data.create_original_graph(1, 1)
blank = {cls: cls.__new__(cls) for cls in (vz.CNP_Graph, vz.DCNP_Graph, vz.CHNSConfig,
                                           vz.SolverConfig, vz.ExchangeReport)}

class Subclass(vz.CNP_Graph):
    pass

calls = [
    lambda: vz.run_chns(blank[vz.CNP_Graph], 1, vz.CHNSConfig()),
    lambda: vz.run_dcnp_chns(blank[vz.DCNP_Graph], 1, vz.CHNSConfig()),
    lambda: vz.run_chns(graph, 1, blank[vz.CHNSConfig]),
    lambda: vz.resolve_chns_config(blank[vz.SolverConfig]),
    lambda: vz.DualPopulation(blank[vz.CNP_Graph], 1, 1, vz.SolverConfig()),
    lambda: vz.DualPopulation(graph, 1, 1, blank[vz.SolverConfig]),
    lambda: setattr(vz.SolverConfig(), "chns", blank[vz.CHNSConfig]),
    lambda: setattr(vz.ExchangeEvent(), "report", blank[vz.ExchangeReport]),
    lambda: Subclass.__new__(Subclass).get_objective_value(),
]
for call in calls:
    try:
        call()
        print("ran")
    except TypeError as error:
        print("refused" if "not initialized" in str(error) else error)

# A blank instance still takes its __init__, and then works.
late = vz.ProblemData.__new__(vz.ProblemData)
late.__init__(2)
late.add_node(1)
print(late.num_nodes(), sorted(late.get_nodes_set()))
"""


def test_instances_without_init_are_refused_as_arguments():
    process = subprocess.run([sys.executable, "-c", UNINITIALIZED_ARGUMENTS],
                             capture_output=True, text=True, timeout=60)
    assert process.returncode == 0, process.stderr[-2000:]
    assert process.stdout.splitlines() == ["refused"] * 9 + ["1 [1]"]


# ---------------------------------------------------------------- integers


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IndexAndInt(Index):
    """Indexing takes __index__; int() would take __int__."""

    def __int__(self):
        return self.value - 1


class IntOnly:
    def __int__(self):
        return 2


class SubInt(int):
    pass


INT = "typing.SupportsInt | typing.SupportsIndex"
FLOAT = "typing.SupportsFloat | typing.SupportsIndex"
SET_OF_INTS = f"collections.abc.Set[{INT}]"


def parameters(doc):
    """The names and annotations of the parameters in a signature line,
    `self` included."""
    inside = doc[doc.index("(") + 1:doc.rindex(") ->")]
    params = re.split(r", (?![^\[]*\])", inside) if inside else []
    return [tuple(param.split(" = ")[0].split(": ", 1)) for param in params]


def sample(annotation):
    """A fresh argument of the annotated type that converts."""
    if annotation is None:
        return None
    if annotation == INT:
        return 0
    if annotation == FLOAT:
        return 0.0
    if annotation == SET_OF_INTS:
        return {0}
    if annotation in ("str", "bool"):
        return {"str": "", "bool": False}[annotation]
    cls = getattr(_vizizi, annotation.removeprefix("_vizizi."))
    return cls(0) if cls is _vizizi.ProblemData else cls()


def integer_places():
    """(place, call) for every parameter of every bound callable that takes
    an int or a set of ints: call(value) passes value there (inside a set
    for a set) and fresh samples everywhere else."""

    def places(where, function, params):
        annotations = [annotation for _, annotation in params]
        for i, (name, annotation) in enumerate(params):
            if annotation not in (INT, SET_OF_INTS):
                continue

            def call(value, i=i, annotation=annotation):
                args = [sample(other) for other in annotations]
                args[i] = {value} if annotation == SET_OF_INTS else value
                return function(*args)

            yield f"{where}({name})", call

    for name in CLASSES:
        cls = getattr(_vizizi, name)
        for attr, member in vars(cls).items():
            if isinstance(member, property):
                if member.fset is not None:
                    yield from places(f"{name}.{attr}", member.fset, parameters(member.fset.__doc__))
            elif attr == "__init__":
                # The instance is made by the call itself.
                params = [("self", None)] + parameters(member.__doc__)[1:]
                construct = lambda _, *args, cls=cls: cls(*args)  # noqa: E731
                yield from places(name, construct, params)
            elif not attr.startswith("_") and type(member).__name__ == "instancemethod":
                yield from places(f"{name}.{attr}", member, parameters(member.__doc__))
    for name in FUNCTIONS:
        function = getattr(_vizizi, name)
        yield from places(name, function, parameters(function.__doc__))


def converts(call, value):
    """Whether the value passes the conversion of the call's arguments; what
    the call does with it afterwards does not matter."""
    try:
        call(value)
    except TypeError as error:
        if "incompatible" in str(error):
            return False
    except Exception:
        pass
    return True


def integer_place_table():
    """integer_places() as a dict, checked to hold the kinds of places that
    matter and to take an int in each, so that what a call does with
    another value comes from that value."""
    places = dict(integer_places())
    # Node ids, budgets, distances, seeds, 64-bit arguments, settings
    # fields and set elements are all among them.
    for place in ["DCNP_Graph.remove_node(arg0)", "ProblemData(num_nodes)",
                  "ProblemData.create_original_dcnp_graph(distance)", "run_chns(seed)",
                  "deterministic_seed(slot)", "CHNSConfig.max_idle_steps(arg0)",
                  "DualPopulation(feasible_budget)",
                  "CNP_Graph.update_graph_by_removed_nodes(arg0)"]:
        assert place in places
    assert [place for place, call in places.items() if not converts(call, 1)] == []
    return places


@pytest.mark.parametrize(
    "value",
    [Decimal("1.9"), Decimal(2), Fraction(7, 2), Fraction(4, 2), IntOnly()],
    ids=["Decimal 1.9", "Decimal 2", "Fraction 7/2", "Fraction 4/2", "__int__ only"],
)
def test_every_integer_argument_refuses_objects_without_index(value):
    places = integer_place_table()
    assert [place for place, call in places.items() if converts(call, value)] == []


class Raising:
    """An __index__ that raises a fresh error of the given type each time."""

    def __init__(self, error_type):
        self.error_type = error_type
        self.raised = None

    def __index__(self):
        self.raised = self.error_type("raised by __index__")
        raise self.raised


@pytest.mark.parametrize(
    "make_value",
    [lambda: Raising(ValueError), lambda: Raising(MemoryError),
     lambda: Raising(KeyboardInterrupt), lambda: Index("1"), lambda: Index(1.0)],
    ids=["ValueError", "MemoryError", "KeyboardInterrupt", "__index__ gives str",
         "__index__ gives float"],
)
def test_every_integer_argument_raises_what_operator_index_raises(make_value):
    with pytest.raises(BaseException) as python:
        operator.index(make_value())
    expected = python.value
    for place, call in integer_place_table().items():
        value = make_value()
        with pytest.raises(BaseException) as raised:
            call(value)
        assert type(raised.value) is type(expected), (place, raised.value)
        assert str(raised.value) == str(expected), place
        if isinstance(value, Raising):
            # The very exception that __index__ raised, not a copy or a
            # translation.
            assert raised.value is value.raised, place


def path5():
    data = _vizizi.ProblemData(5)
    for node in range(4):
        data.add_edge(node, node + 1)
    return data


# What a node id, a set element, a settings field and a 64-bit argument
# receive from Python.
def removed_node(value):
    graph = path5().create_original_graph(1, 0)
    graph.remove_node(value)
    return graph.get_removed_nodes()


def set_element(value):
    graph = path5().create_original_dcnp_graph(1, 2, 0)
    graph.update_graph_by_removed_nodes({value})
    return graph.get_removed_nodes()


def settings_field(value):
    config = _vizizi.CHNSConfig()
    config.max_idle_steps = value
    return {config.max_idle_steps}


def unsigned_argument(value):
    seed = _vizizi.deterministic_seed(5, value)
    return {k for k in range(5) if _vizizi.deterministic_seed(5, k) == seed}


@pytest.mark.parametrize("receive", [removed_node, set_element, settings_field, unsigned_argument])
def test_integer_arguments_take_what_indexing_takes(receive):
    for value, index in [(True, 1), (SubInt(3), 3), (Index(2), 2), (IndexAndInt(3), 3)]:
        assert receive(value) == {index}, value
    for value in [2.0, Decimal("1.9"), Fraction(7, 2), IntOnly(), "1", None]:
        with pytest.raises(TypeError, match="incompatible"):
            receive(value)
