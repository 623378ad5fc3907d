#!/usr/bin/env bash
# Builds the extension module into a build folder of its own, without
# installing it, for quick edit-and-test cycles:
#   bash scripts/dev-build.sh build/dev && PYTHONPATH=build/dev .venv/bin/python -m pytest tests/python
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
BUILD_DIR="${1:-$ROOT/build/dev}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVIZIZI_BUILD_MODULE=ON -DVIZIZI_BUILD_TESTS=OFF -DVIZIZI_WERROR="$VIZIZI_WERROR" \
    -DPython_EXECUTABLE="$PYTHON" -Dpybind11_DIR="$("$PYTHON" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)"
