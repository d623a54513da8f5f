#!/usr/bin/env bash
# Formats the C++ sources of src/ and tests/ with clang-format (the style in
# .clang-format), in place; --check only lists the files it would change.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
format=${CLANG_FORMAT:-clang-format-14}
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
if [[ "${1:-}" == "--check" ]]; then
    status=0
    for file in "${files[@]}"; do
        if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
            echo "$file"
            status=1
        fi
    done
    exit "$status"
fi
printf '%s\0' "${files[@]}" | xargs -0 -P"$(nproc)" -n20 "$format" -i
