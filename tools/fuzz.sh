#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each one
# for a while on its seed corpus (tests/fuzz/corpus/<target>), e.g.
#   tools/fuzz.sh            # 60 s each
#   tools/fuzz.sh 10         # a short run, as CI does
#   tools/fuzz.sh 3600 fuzz_serverlist
# New inputs that reach new code go to build/fuzz/corpus/<target>; a crash
# leaves its input in build/fuzz/crashes/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build/fuzz"
cmake -S "$root/tests/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$(nproc)" --target fuzz-all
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
    echo "== $target (${seconds}s)"
    if ! ASAN_OPTIONS=detect_leaks=1 "$out/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/crashes/$target-" \
        "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "   FAILED: see $log and $out/crashes/"
        tail -n 30 "$log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units' "$log" | sed 's/^/   /' || true
done
exit $status
