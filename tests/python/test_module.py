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

