#!/usr/bin/env bash
# Builds the benchmarks and runs them, printing their figures. They are
# programs that print numbers, not tests: nothing here passes or fails on a
# figure. Each figure is printed with its goal and, where it has one, next to
# its reference measured in the same run (the bare Qt Quick window, the
# document reader) with the ratio; those programs alternate app and reference
# run by run. Every program takes medians.
# Runs headless with a private HOME/XDG tree, like the tests. A few minutes.
# bench-display runs on a real X server: an Xvfb of its own, started here.
#   tools/bench.sh                 # the client's figures
#   tools/bench.sh --all           # also the world map and, as root, the real tunnel
#   tools/bench.sh bench-startup   # the named benchmarks only
#   BUILD_DIR=dir tools/bench.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# The client's figures, quickest first. "name:argument" runs a program with
# one argument (the VPN screen with 100,000 servers besides its 10,000).
benchmarks=(bench-server-catalogue bench-logo bench-startup bench-vpn-screen bench-vpn-screen:100000 bench-vpn-toggle
            bench-memory bench-display)
if [[ ${1:-} == --all ]]; then
    # Every benchmark program declared in tests/benchmarks; a "-baseline"
    # program is a yardstick that another benchmark starts.
    mapfile -t benchmarks < <(sed -n 's/^\(qt_\)\{0,1\}add_executable(\(bench-[A-Za-z0-9-]*\).*/\2/p' \
        "$root/tests/benchmarks/CMakeLists.txt" | grep -v -- '-baseline$')
elif (($#)); then
    benchmarks=("$@")
fi

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j"$(nproc)" --target "${benchmarks[@]%%:*}"

# One X server for every program of the display benchmark, the same setting
# for each; it goes when this script ends.
xvfb_pid=
start_xvfb() {
    [[ -n $xvfb_pid ]] && return
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
    for _ in $(seq 50); do
        [[ -s $fd_file ]] && break
        sleep 0.1
    done
    display=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
    [[ $display != ":" ]] || { echo "Xvfb did not start" >&2; exit 1; }
}

failed=()
summary=()
for entry in "${benchmarks[@]}"; do
    bench=${entry%%:*}
    arguments=()
    [[ $entry == *:* ]] && arguments=("${entry#*:}")
    echo "== $entry"
    log=$(mktemp)
    run=("$root/tests/run-isolated.sh")
    if [[ $bench == bench-display ]]; then
        start_xvfb
        run=(env DISPLAY="$display" "${run[@]}")
    fi
    if ! "${run[@]}" "$build/bin/$bench" "${arguments[@]}" | tee "$log"; then
        failed+=("$entry")
    fi
    # Lines with a goal are the figures of the summary.
    while IFS= read -r line; do
        summary+=("$line")
    done < <(grep -- '(goal' "$log" || true)
    rm -f "$log"
    echo
done

echo "== figure: value / reference = ratio (goal)"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
    echo "did not finish: ${failed[*]}" >&2
    exit 1
fi
