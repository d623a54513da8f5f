#!/usr/bin/env bash
# Runs the unit tests under LeakSanitizer: a leak fails the test. Two ways:
#   tools/leakcheck.sh [REGEX]            # an AddressSanitizer build in build-lsan/
#                                         # (leaks, use after free, overflows)
#   tools/leakcheck.sh --preload [REGEX]  # the normal build in build/, with the
#                                         # leak checker preloaded (leaks only; no
#                                         # second build, so every unit test fits in CI)
# REGEX picks the unit tests by name (every one by default), e.g.
#   tools/leakcheck.sh '^tst_(update|geo)$'
# End-to-end, real-tunnel and scene tests are left out (slow under the checker,
# and they drive the same code). Third-party leaks (Qt's QML engine,
# fontconfig, GLib) are suppressed in tests/lsan.supp; our own are never
# suppressed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preload=
if [[ ${1:-} == --preload ]]; then
    preload=1
    shift
fi
pick=${1:-.}
exclude='^(qmllint|lint|format|tst_layers_wrongwayinclude|tst_e2e_.*|tst_tunneld|tst_killswitch|tst_resolvedlink|tst_package|.*scene.*)$'

unitTests() {
    ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: *\([A-Za-z0-9_]*\)$/\1/p' | grep -Ev "$exclude" \
        | grep -E "$pick" || true
}

export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

if [[ -n $preload ]]; then
    build="$root/build"
    # This run shares build/ with the main one: its log goes beside the main
    # run's (Testing/Temporary/LastTest-leakcheck.log); the main run's stays as it
    # was, listing the tests included (ctest -N rewrites it too).
    logs="$build/Testing/Temporary"
    [[ -f $logs/LastTest.log ]] && cp -p "$logs/LastTest.log" "$logs/LastTest-main.log"
    keepLogs() {
        [[ -f $logs/LastTest.log ]] && mv "$logs/LastTest.log" "$logs/LastTest-leakcheck.log"
        [[ -f $logs/LastTest-main.log ]] && mv "$logs/LastTest-main.log" "$logs/LastTest.log"
        return 0
    }
    trap keepLogs EXIT
    runtime=$(gcc -print-file-name=liblsan.so)
    if [[ ! -e $runtime ]]; then
        echo "the leak checker's runtime (liblsan) is not installed" >&2
        exit 1
    fi
    mapfile -t tests < <(unitTests "$build")
    [[ ${#tests[@]} -gt 0 ]] || { echo "no unit test matches $pick" >&2; exit 1; }
    # The slow unwinder (which would not need frame pointers) makes the
    # backend's password hashing too slow to start within the tests' limits.
    export LSAN_OPTIONS="$LSAN_OPTIONS:exitcode=23"
    # tests/run-isolated.sh loads it into each test (not into ctest).
    CORVANE_TEST_LEAK_CHECKER=$(readlink -f "$runtime") \
        ctest --test-dir "$build" --no-tests=error --output-on-failure -j2 -R "^($(IFS='|'; echo "${tests[*]}"))\$"
    exit 0
fi

build=${LSAN_BUILD_DIR:-$root/build-lsan}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
sanitize="-fsanitize=address -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
mapfile -t tests < <(unitTests "$build")
[[ ${#tests[@]} -gt 0 ]] || { echo "no unit test matches $pick" >&2; exit 1; }
cmake --build "$build" -j2 --target "${tests[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j2 -R "^($(IFS='|'; echo "${tests[*]}"))\$"
