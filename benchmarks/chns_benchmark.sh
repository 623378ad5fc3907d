#!/usr/bin/env bash
# Builds the local-search benchmark in release mode and runs it on the public
# benchmark instances:  bash benchmarks/chns_benchmark.sh [cnp|dcnp|both] [SEED] [MAX_NODES]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCHMARKS="${VIZIZI_BENCHMARKS_DIR:-$ROOT/../shared/benchmarks}"
if [ ! -d "$BENCHMARKS" ]; then
    echo "no benchmark instances at $BENCHMARKS (set VIZIZI_BENCHMARKS_DIR)" >&2
    exit 0
fi
[ -x "$ROOT/.venv/bin/cmake" ] && export PATH="$ROOT/.venv/bin:$PATH"
cmake -S "$ROOT" -B "$ROOT/build/bench" -DCMAKE_BUILD_TYPE=Release -DVIZIZI_BUILD_MODULE=OFF \
    -DVIZIZI_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$ROOT/build/bench" --target chns_benchmark -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec "$ROOT/build/bench/chns_benchmark" "$BENCHMARKS" "$@"
