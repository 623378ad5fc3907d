#!/usr/bin/env bash
# Prepares a machine for building and testing: the system packages (when run
# as root), a Python 3.13 virtual environment in .venv with the build tools,
# and the function install_module that installs the module into it. Safe to
# run again: what is already there is kept.
#
# Sourced by the other scripts, with the argument "tests" by those that run
# the tests, which also need GoogleTest and pytest; afterwards $PYTHON is the
# environment's interpreter and $ROOT the repository.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WITH_TESTS=false
[ "${1:-}" = tests ] && WITH_TESTS=true

find_python313() {
    local candidate
    for candidate in "${VIZIZI_PYTHON:-}" python3.13 \
        "$(command -v pyenv >/dev/null 2>&1 && pyenv root 2>/dev/null || echo "$HOME/.pyenv")"/versions/3.13*/bin/python3.13 \
        /usr/local/bin/python3.13 /usr/bin/python3.13; do
        [ -n "$candidate" ] || continue
        if command -v "$candidate" >/dev/null 2>&1 &&
            "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}

install_system_packages() {
    local missing=()
    if $WITH_TESTS && [ ! -f /usr/include/gtest/gtest.h ]; then
        missing+=(libgtest-dev)
    fi
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    if ! find_python313 >/dev/null; then
        missing+=(python3.13 python3.13-dev python3.13-venv)
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: missing system packages (${missing[*]}); install them as root" >&2
        return 1
    fi
    echo "setup: installing ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

install_system_packages
BASE_PYTHON="$(find_python313)" || { echo "setup: no Python 3.13 interpreter found" >&2; exit 1; }

VENV="$ROOT/.venv"
if [ ! -x "$VENV/bin/python" ] ||
    ! "$VENV/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
    rm -rf "$VENV"
    "$BASE_PYTHON" -m venv "$VENV"
fi
PYTHON="$VENV/bin/python"
export PATH="$VENV/bin:$PATH"

# Build tools, and the test runner when asked for, installed once.
tools=("scikit-build-core>=0.10" "pybind11>=3,<4" cmake ninja)
modules="scikit_build_core, pybind11, cmake, ninja"
if $WITH_TESTS; then
    tools+=("pytest>=8")
    modules+=", pytest"
fi
if ! "$PYTHON" -c "import $modules" 2>/dev/null; then
    "$PYTHON" -m pip install -q --upgrade pip
    "$PYTHON" -m pip install -q "${tools[@]}"
fi

# The scripts build with warnings treated as errors, as CI does, so that the
# test command, CI and the example share one configuration and rebuild only
# what changed. VIZIZI_WERROR=OFF in the environment turns this off for all
# of them (for a compiler that warns where this one does not).
export VIZIZI_WERROR="${VIZIZI_WERROR:-ON}"

# The module, rebuilt incrementally in build/python.
install_module() {
    "$PYTHON" -m pip install -q --no-build-isolation \
        -C build-dir="$ROOT/build/python" -C cmake.define.VIZIZI_WERROR="$VIZIZI_WERROR" \
        "$ROOT"
}
