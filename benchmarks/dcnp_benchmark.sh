#!/usr/bin/env bash
# Builds the DCNP speed benchmark in release mode and runs it on the DCNP
# instances: per graph, the plain evaluator against the graph's own choices
# and the seconds of one local search (options: see dcnp_benchmark.cpp).
#   bash benchmarks/dcnp_benchmark.sh [--graphs all] [--distances 2,3,4,5] ...
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCHMARKS="${VIZIZI_BENCHMARKS_DIR:-$ROOT/../shared/benchmarks}"
if [ ! -d "$BENCHMARKS/dcnp" ]; then
    echo "no DCNP benchmark instances at $BENCHMARKS (set VIZIZI_BENCHMARKS_DIR)" >&2
    exit 0
fi
[ -x "$ROOT/.venv/bin/cmake" ] && export PATH="$ROOT/.venv/bin:$PATH"
cmake -S "$ROOT" -B "$ROOT/build/bench" -DCMAKE_BUILD_TYPE=Release -DVIZIZI_BUILD_MODULE=OFF \
    -DVIZIZI_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$ROOT/build/bench" --target dcnp_benchmark -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec "$ROOT/build/bench/dcnp_benchmark" "$BENCHMARKS" "$@"
