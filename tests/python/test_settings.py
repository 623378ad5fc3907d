import math

import pytest

import _vizizi
from _vizizi import (
    CHNSConfig,
    ExchangeEvent,
    ExchangeReport,
    IterationEvent,
    LocalSearchResult,
    SolverConfig,
    deterministic_seed,
    resolve_chns_config,
)

INT_MAX = 2147483647

DEFAULTS = [
    (CHNSConfig, dict(max_idle_steps=500, theta=0.3, min_batch_size=2, max_batch_size=10,
                      batch_idle_threshold=100, randomize_batch_and_idle=True,
                      random_batch_min=1, random_batch_max=50, random_idle_product=2000,
                      random_min_idle_steps=40, random_max_idle_steps=1000)),
    (SolverConfig, dict(population_size=6, offspring_count=1, transfer_interval=50, seed=0,
                        partial_ratio=0.95, beta=0.9, display_interval=60.0, max_runtime=0.0,
                        search="CHNS")),
    (IterationEvent, dict(iteration=0, elapsed=0.0, best_objective=INT_MAX, population_size=0)),
    (ExchangeReport, dict(exchange_triggered=False, first_population_candidate_obj=-1,
                          first_population_improved_best=False)),
    (ExchangeEvent, dict(iteration=0)),
    (LocalSearchResult, dict(obj_value=INT_MAX)),
]


@pytest.mark.parametrize("cls, fields", DEFAULTS, ids=[c.__name__ for c, _ in DEFAULTS])
def test_records_hold_their_defaults(cls, fields):
    record = cls()
    for name, value in fields.items():
        got = getattr(record, name)
        assert got == value and type(got) is type(value), name


def test_record_valued_fields():
    assert SolverConfig().chns.max_idle_steps == 500
    assert ExchangeEvent().report.first_population_candidate_obj == -1
    assert LocalSearchResult().solution == set()


def test_the_resolved_settings_are_not_visible():
    assert not hasattr(SolverConfig(), "resolved_chns")


def test_chns_attribute_refers_into_its_parent():
    config = SolverConfig()
    config.chns.max_idle_steps = 7
    assert config.chns.max_idle_steps == 7

    chns = SolverConfig().chns  # keeps the temporary SolverConfig alive
    chns.theta = 0.5
    assert chns.theta == 0.5

    replacement = CHNSConfig()
    replacement.min_batch_size = 4
    config.chns = replacement
    replacement.min_batch_size = 9
    assert config.chns.min_batch_size == 4


def test_report_attribute_refers_into_its_parent():
    event = ExchangeEvent()
    event.report.exchange_triggered = True
    assert event.report.exchange_triggered is True


def test_attribute_conversions():
    config = SolverConfig()
    config.beta = 1
    assert config.beta == 1.0 and isinstance(config.beta, float)
    config.chns.randomize_batch_and_idle = None
    assert config.chns.randomize_batch_and_idle is False
    config.search = "CHNS-ADAPT"
    assert config.search == "CHNS-ADAPT"
    for name, value in [("population_size", 2.5), ("population_size", 2**31),
                        ("population_size", None), ("beta", "x"), ("search", None)]:
        with pytest.raises(TypeError):
            setattr(config, name, value)
    with pytest.raises(TypeError):
        SolverConfig(population_size=4)


def test_solution_is_read_only_and_a_copy():
    result = LocalSearchResult()
    with pytest.raises(AttributeError):
        result.solution = set()
    result.solution.add(5)
    assert result.solution == set()


# ---------------------------------------------------------------- strategies


def resolve(search, **chns):
    config = SolverConfig()
    config.search = search
    for name, value in chns.items():
        setattr(config.chns, name, value)
    return resolve_chns_config(config)


def test_resolve_named_strategies():
    resolved = resolve("CHNS", randomize_batch_and_idle=False, max_idle_steps=77)
    assert resolved.randomize_batch_and_idle is True and resolved.max_idle_steps == 77

    config = SolverConfig()
    config.search = "CHNS-ADAPT"
    resolved = resolve_chns_config(config=config)
    assert resolved.randomize_batch_and_idle is False
    assert config.chns.randomize_batch_and_idle is True  # the argument is unchanged
    resolved.max_idle_steps = 1
    assert config.chns.max_idle_steps == 500  # the result is independent


@pytest.mark.parametrize("search", ["CHNS8", "CHNS 8", "CHNS+8", "CHNS08", "CHNS8abc"])
def test_resolve_fixed_batch(search):
    resolved = resolve(search)
    assert (resolved.min_batch_size, resolved.max_batch_size) == (8, 8)
    assert resolved.randomize_batch_and_idle is False


@pytest.mark.parametrize(
    "search, exc, message",
    [
        ("CHNSx", ValueError, "stoi"),
        ("CHNS-ADAPTIVE", ValueError, "stoi"),
        ("CHNS ", ValueError, "stoi"),
        ("CHNS99999999999", IndexError, "stoi"),
        ("CHNS0", RuntimeError, "CHNS fixed batch size must be positive"),
        ("CHNS-5", RuntimeError, "CHNS fixed batch size must be positive"),
        ("chns", RuntimeError, "Unsupported search strategy: chns"),
        ("CHN", RuntimeError, "Unsupported search strategy: CHN"),
        ("", RuntimeError, "Unsupported search strategy: "),
        ("XCHNS", RuntimeError, "Unsupported search strategy: XCHNS"),
    ],
)
def test_resolve_failures(search, exc, message):
    with pytest.raises(exc) as info:
        resolve(search)
    assert type(info.value) is exc
    assert str(info.value) == message


def test_resolve_rejects_other_types():
    with pytest.raises(TypeError):
        resolve_chns_config(CHNSConfig())


# ---------------------------------------------------------------- seeds

MASK64 = (1 << 64) - 1


def splitmix64(x):
    z = (x + 0x9E3779B97F4A7C15) & MASK64
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    return z ^ (z >> 31)


def reference_seed(base, stream, iteration=0, slot=0):
    mixed = splitmix64(base & 0xFFFFFFFF) ^ splitmix64(stream) ^ splitmix64(iteration) ^ splitmix64(slot)
    return (mixed & 0x7FFFFFFF) or 1


@pytest.mark.parametrize("base", [0, 1, 2**32 - 1 - 2**31, -1, -2**31, INT_MAX, 12345])
@pytest.mark.parametrize("stream, iteration, slot",
                         [(0, 0, 0), (1, 0, 0), (0xF001, 0, 0), (0x2001, 50, 3),
                          (2**32 - 1, 2**63, 2**64 - 1), (2**64 - 1, 1, 2)])
def test_deterministic_seed_matches_splitmix64(base, stream, iteration, slot):
    seed = deterministic_seed(base, stream, iteration, slot)
    assert seed == reference_seed(base, stream, iteration, slot)
    assert 1 <= seed <= INT_MAX


def test_deterministic_seed_fixed_values():
    assert splitmix64(0) == 0xE220A8397B1DCDAF  # first output of the published generator
    assert deterministic_seed(0, 0) == 1
    assert deterministic_seed(5, 5, 7, 7) == 1
    assert deterministic_seed(42, 0x1001, 0, 3) == deterministic_seed(42, 0x1001, 3, 0)
    assert deterministic_seed(-1, 0) == deterministic_seed(0, 4294967295)


def test_deterministic_seed_arguments():
    assert deterministic_seed(5, 1) == deterministic_seed(5, 1, 0, 0)
    assert deterministic_seed(base_seed=5, stream_id=1, slot=2) == deterministic_seed(5, 1, 0, 2)
    for args in [(2**31, 1), (5, -1), (5, 1.0), (None, 1), (5, 2**64)]:
        with pytest.raises(TypeError):
            deterministic_seed(*args)
