#!/usr/bin/env bash
# Installs what is needed, builds the module and runs every test: the C++ unit
# tests, the same again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Python tests. Exits non-zero on the first failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" tests
cd "$ROOT"

JOBS="$(nproc 2>/dev/null || echo 2)"

# Builds and runs the C++ tests. ctest's lines per passing or skipped test
# are left out: failures show their output, skipped tests their reasons.
run_cpp_tests() {
    local build_dir="$1"
    shift
    cmake -S "$ROOT" -B "$build_dir" -G Ninja -DVIZIZI_BUILD_MODULE=OFF -DVIZIZI_BUILD_TESTS=ON \
        -DVIZIZI_WERROR="$VIZIZI_WERROR" "$@" >/dev/null
    cmake --build "$build_dir" -j "$JOBS"
    local results="$build_dir/ctest-results.xml"
    rm -f "$results"
    ctest --test-dir "$build_dir" -j "$JOBS" --output-on-failure --timeout 600 \
        --output-junit "$results" |
        sed -E -e '/^ +Start +[0-9]+: /d' \
            -e '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*(Passed|\*\*\*Skipped) +[0-9.]+ sec$/d'
    "$PYTHON" - "$results" <<'EOF'
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest prints a skipped test's reason on the line after "...: Skipped".
for case in ElementTree.parse(sys.argv[1]).iter("testcase"):
    if case.find("skipped") is not None:
        lines = (case.findtext("system-out") or "").splitlines()
        marks = [i for i, line in enumerate(lines) if line.endswith(": Skipped")]
        reason = lines[marks[0] + 1] if marks and marks[0] + 1 < len(lines) else "no reason given"
        print(f"skipped {case.get('name')}: {reason}")
EOF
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
