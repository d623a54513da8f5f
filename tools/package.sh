#!/usr/bin/env bash
# Builds the Debian package build/corvane_<version>_amd64.deb: the app, the
# tunnel service and its systemd unit (see packaging/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVANE_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target corvane corvane-tunneld corvane-package-files -j"${CORVANE_JOBS:-2}"
cd "$build"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
rm -rf "$build/_CPack_Packages"
ls "$build"/corvane_*_amd64.deb
