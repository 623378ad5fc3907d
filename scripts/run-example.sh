#!/usr/bin/env bash
# Installs what the module needs (not the test tools), builds the module,
# then runs the example search
# for a few seconds on a small graph that the example generates itself.
# Arguments are passed on to examples/run_search.py (--help lists them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_module
exec "$PYTHON" "$ROOT/examples/run_search.py" --time-limit 10 "$@"
