#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each one
# for a while on its seed corpus (tests/fuzz/corpus/<target>), e.g.
#   tools/fuzz.sh            # 60 s each
#   tools/fuzz.sh 10         # a short run, as CI does
#   tools/fuzz.sh 3600 fuzz_serverlist
#   CORVANE_FUZZ_RUNS=10000000 CORVANE_FUZZ_TIMEOUT=120 CORVANE_FUZZ_MAX_LEN=4096 nice -n 19 tools/fuzz.sh 0
#                  # a long run: a number of executions per target, no time limit
# New inputs that reach new code go to build/fuzz/corpus/<target>; a crash
# leaves its input in build/fuzz/crashes/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
runs=${CORVANE_FUZZ_RUNS:--1}
# Per input; a long run at low priority on a busy machine needs more, or a
# starved process is reported as a hang.
timeout=${CORVANE_FUZZ_TIMEOUT:-10}
# Longest input tried. A long run does well with libFuzzer's usual 4096:
# the parsers' paths are all reached well below it, and every byte more
# slows each execution.
max_len=${CORVANE_FUZZ_MAX_LEN:-65536}
out=${CORVANE_FUZZ_BUILD:-$root/build/fuzz}
# A long run skips recording where each allocation was made (a third of the
# time of the allocation-heavy targets); a crash keeps its input, and running
# the target on that input again gives the full stacks.
asan=detect_leaks=1
if [[ $runs -gt 0 ]]; then asan+=:malloc_context_size=0; fi
cmake -S "$root/tests/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2 --target fuzz-all
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(find "$out" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
fi
mkdir -p "$out/crashes"
status=0
for target in "${targets[@]}"; do
    corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    log="$out/$target.log"
    if [[ $runs -gt 0 ]]; then echo "== $target ($runs runs)"; else echo "== $target (${seconds}s)"; fi
    if ! ASAN_OPTIONS=$asan "$out/$target" -max_total_time="$seconds" -runs="$runs" -max_len="$max_len" -timeout="$timeout" \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/crashes/$target-" \
        "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "   FAILED: see $log and $out/crashes/"
        tail -n 30 "$log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units' "$log" | sed 's/^/   /' || true
done
exit $status
