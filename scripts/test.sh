#!/usr/bin/env bash
# Installs what is needed, builds the module and runs every test: the C++ unit
# tests, the same again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Python tests. Exits non-zero on the first failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$ROOT"

JOBS="$(nproc 2>/dev/null || echo 2)"

run_cpp_tests() {
    local build_dir="$1"
    shift
    cmake -S "$ROOT" -B "$build_dir" -G Ninja -DVIZIZI_BUILD_MODULE=OFF -DVIZIZI_BUILD_TESTS=ON \
        -DVIZIZI_WERROR="${VIZIZI_WERROR:-OFF}" "$@" >/dev/null
    cmake --build "$build_dir" -j "$JOBS"
    ctest --test-dir "$build_dir" -j "$JOBS" --output-on-failure --timeout 600
}

echo "== C++ tests"
run_cpp_tests "$ROOT/build/cpp" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_cpp_tests "$ROOT/build/cpp-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZIZI_SANITIZE=ON

echo "== Python module"
install_module

echo "== Python tests"
"$PYTHON" -m pytest -q "$ROOT/tests/python" "$@"
