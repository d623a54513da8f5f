#!/usr/bin/env bash
# Builds the benchmarks and runs each one, printing its figures. They are
# programs that print numbers, not tests: nothing here passes or fails on a
# figure. Runs headless with a private HOME/XDG tree, like the tests.
#   tools/bench.sh            # build/ (configured on first use)
#   BUILD_DIR=dir tools/bench.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Every benchmark program declared in tests/benchmarks; a "-baseline" program
# is a yardstick that another benchmark starts, not a benchmark of its own.
mapfile -t benchmarks < <(sed -n 's/^\(qt_\)\{0,1\}add_executable(\(bench-[A-Za-z0-9-]*\).*/\2/p' \
    "$root/tests/benchmarks/CMakeLists.txt" | grep -v -- '-baseline$')

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j"$(nproc)" --target "${benchmarks[@]}"

failed=()
for bench in "${benchmarks[@]}"; do
    echo "== $bench"
    if ! "$root/tests/run-isolated.sh" "$build/bin/$bench"; then
        failed+=("$bench")
    fi
    echo
done
if ((${#failed[@]})); then
    echo "did not finish: ${failed[*]}" >&2
    exit 1
fi
