#!/usr/bin/env bash
# Runs one test program with a private HOME, XDG tree and runtime dir, removed afterwards.
set -u
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/corvane-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,config,data,cache,runtime}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
       XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# tools/leakcheck.sh --preload: the leak checker's runtime, loaded into the test.
if [[ -n ${CORVANE_TEST_LEAK_CHECKER:-} ]]; then
    LD_PRELOAD="$CORVANE_TEST_LEAK_CHECKER" "$@"
else
    "$@"
fi
