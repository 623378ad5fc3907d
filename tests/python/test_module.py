import subprocess
import sys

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
