"""The start of the code that some tests run in a fresh interpreter, so that
a crash or a hang fails the test instead of ending the test run: the imports,
a random connected graph, and population settings whose local searches end
after a few dozen iterations."""

COMMON = """
import os, random, signal, threading, time
import _vizizi as vz

def random_data(n, extra_edges, seed):
    rng = random.Random(seed)
    data = vz.ProblemData(n)
    for node in range(n):
        data.add_node(node)
    for node in range(1, n):
        data.add_edge(node, rng.randrange(node))
    for _ in range(extra_edges):
        u, v = rng.sample(range(n), 2)
        data.add_edge(u, v)
    return data

def solver_config(**settings):
    config = vz.SolverConfig()
    config.population_size = 4
    config.transfer_interval = 2
    config.seed = 5
    config.chns.random_batch_max = 3
    config.chns.random_idle_product = 60
    config.chns.random_min_idle_steps = 5
    config.chns.random_max_idle_steps = 30
    for name, value in settings.items():
        setattr(config, name, value)
    return config
"""
