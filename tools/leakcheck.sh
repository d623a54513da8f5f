#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and its leak checker into
# build-lsan/ and runs them: a leak, a use after free or an overflow fails the
# test. End-to-end, real-tunnel and scene tests are left to the normal build
# (they are slow under the sanitizer and drive the same code).
#   tools/leakcheck.sh                      # every unit test
#   tools/leakcheck.sh '^tst_(update|geo)$'  # the unit tests whose names match
# Third-party leaks (Qt's QML engine, fontconfig, GLib) are suppressed in
# tests/lsan.supp; our own are never suppressed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LSAN_BUILD_DIR:-$root/build-lsan}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
sanitize="-fsanitize=address -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
exclude='^(qmllint|tst_e2e_.*|tst_tunneld|.*scene.*)$'
pick=${1:-.}
mapfile -t tests < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: *\([A-Za-z0-9_]*\)$/\1/p' \
    | grep -Ev "$exclude" | grep -E "$pick")
if [[ ${#tests[@]} -eq 0 ]]; then
    echo "no unit test matches $pick" >&2
    exit 1
fi
cmake --build "$build" -j2 --target "${tests[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --no-tests=error --output-on-failure -j2 -R "^($(IFS='|'; echo "${tests[*]}"))\$"
