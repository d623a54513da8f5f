#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the C++ sources the build
# compiles, as build/compile_commands.json lists them, e.g.
#   tools/lint.sh                         # every source of src/ and tests/
#   tools/lint.sh src/app/providers/*.cpp # just these
# CORVANE_LINT_BUILD names another build folder. Exits non-zero on a finding.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_LINT_BUILD:-$root/build}
tidy=${CLANG_TIDY:-clang-tidy-14}
if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "lint: no $build/compile_commands.json; configure the build first (tools/build.sh)" >&2
    exit 2
fi
files=()
if [[ $# -gt 0 ]]; then
    for file in "$@"; do
        files+=("$(realpath "$file")")
    done
else
    # Generated sources (moc, QML type registration) are not ours to lint.
    mapfile -t files < <(python3 -c '
import json, sys
entries = json.load(open(sys.argv[1]))
root = sys.argv[2]
for name in sorted({e["file"] for e in entries}):
    if name.startswith(root + "/src/") or name.startswith(root + "/tests/"):
        print(name)
' "$build/compile_commands.json" "$root")
fi
# -Werror in a CI build would make every compiler warning clang knows and
# GCC does not a finding; only the checks count here.
printf '%s\0' "${files[@]}" \
    | xargs -0 -P"${CORVANE_LINT_JOBS:-$(nproc)}" -n1 \
        "$tidy" -p "$build" --quiet --extra-arg=-Wno-error --extra-arg=-Wno-unknown-warning-option 2>&1 \
    | sed -E '/^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/d'
