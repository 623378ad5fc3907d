"""The README's Python snippets run as written, one after the other in one
namespace, as a reader runs them."""

import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def test_the_readme_snippets_run():
    snippets = re.findall(r"^```python\n(.*?)^```$", README.read_text(), re.MULTILINE | re.DOTALL)
    code = "".join(snippets)
    # The calls each problem is driven by are shown, CNP and DCNP alike.
    for call in [
        ".create_original_graph(", ".run_chns(", ".DualPopulation(",
        ".create_original_dcnp_graph(", ".run_dcnp_chns(", ".DCNPDualPopulation(",
    ]:  # fmt: skip
        assert call in code, call
    namespace = {}
    for snippet in snippets:
        exec(compile(snippet, str(README), "exec"), namespace)
    # The last snippet ends with the best solution of the DCNP population.
    best, objective = namespace["best"], namespace["objective"]
    check = namespace["data"].create_original_dcnp_graph(10, 3, 1)
    check.update_graph_by_removed_nodes(best)
    assert (len(best), check.get_objective_value()) == (10, objective)
