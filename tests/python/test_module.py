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
