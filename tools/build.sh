#!/usr/bin/env bash
# Configures (once) and builds incrementally into build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# CORVANE_WARNINGS_AS_ERRORS=ON|OFF (./test.sh sets ON) is passed on to CMake.
options=()
if [[ -n "${CORVANE_WARNINGS_AS_ERRORS:-}" ]]; then
    options+=("-DCORVANE_WARNINGS_AS_ERRORS=$CORVANE_WARNINGS_AS_ERRORS")
fi
if [[ ! -f "$root/build/build.ninja" || ${#options[@]} -gt 0 ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja "${options[@]}"
fi
cmake --build "$root/build" -j"$(nproc)"
