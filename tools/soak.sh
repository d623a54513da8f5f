#!/usr/bin/env bash
# Builds and runs the connect/disconnect soak, printing memory, descriptors
# and timers before and after. A program that prints figures, not a test.
#   tools/soak.sh            # 10,000 cycles
#   tools/soak.sh 500        # a quick look
#   BUILD_DIR=dir tools/soak.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j2 --target soak-vpn
exec "$root/tests/run-isolated.sh" "$build/bin/soak-vpn" "$@"
