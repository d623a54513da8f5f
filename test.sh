#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
# A new compiler warning fails the run.
CORVANE_WARNINGS_AS_ERRORS=ON tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --no-tests=error --output-on-failure -j2 "$@"
# A short run of every fuzz target on its seed corpus (tools/fuzz.sh for longer).
tools/fuzz.sh "${CORVANE_FUZZ_SECONDS:-10}"
# Every unit test again under the leak checker; the fastest also in a build
# with AddressSanitizer (use after free, overflows).
tools/leakcheck.sh --preload "${CORVANE_LEAKCHECK_TESTS:-.}"
tools/leakcheck.sh "${CORVANE_ASAN_TESTS:-^tst_(channelcodec|hostmessenger|backendcore)\$}"
