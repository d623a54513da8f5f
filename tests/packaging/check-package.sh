#!/usr/bin/env bash
# Builds the Debian package from the test build and checks what is in it:
# the expected files, the unit's command line and the package's relations;
# lintian (when installed) must report no errors. Then, as root, the package
# is installed, used and purged (check-install.sh).
set -euo pipefail
source_dir="$1"
build_dir="$2"
cd "$build_dir"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package-check" >/dev/null
deb=$(ls "$build_dir"/package-check/corvane_*_amd64.deb)
list=$(dpkg-deb -c "$deb" | awk '{print $6}')
missing=0
for path in ./usr/bin/corvane ./usr/lib/corvane/libcorvane-app.so ./usr/libexec/corvane-tunneld ./lib/systemd/system/corvane-tunneld.service \
    ./usr/share/applications/corvane.desktop ./usr/share/icons/hicolor/scalable/apps/corvane.svg \
    ./usr/share/icons/hicolor/22x22/apps/corvane.png ./usr/share/doc/corvane/copyright \
    ./usr/share/doc/corvane/changelog.gz ./usr/share/polkit-1/actions/app.corvane.tunneld.policy; do
    if ! grep -qx -- "$path" <<<"$list"; then
        echo "missing from the package: $path"
        missing=1
    fi
done
# Nothing of the tests, the demo backend or the build tree.
if grep -E 'tst_|bench|corvane-backend|/build/' <<<"$list"; then
    echo "the package holds files it must not"
    missing=1
fi
control=$(dpkg-deb -f "$deb")
for relation in wireguard-go 'nftables | libnftables1' libnl-route-3-200 libqt6quick6; do
    grep -q -- "$relation" <<<"$(grep '^Depends:' <<<"$control")" || { echo "Depends lacks $relation"; missing=1; }
done
# The program finds its library in the package, not in a build tree.
scripts=$(mktemp -d)
trap 'rm -rf "$scripts" "$build_dir/package-check"' EXIT
dpkg-deb -e "$deb" "$scripts"
grep -q 'addgroup --system corvane' "$scripts/postinst" || { echo "postinst does not create the group"; missing=1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/corvane-tunneld.service >"$scripts/unit"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/corvane >"$scripts/corvane"
readelf -d "$scripts/corvane" | grep -q 'RUNPATH.*\[/usr/lib/corvane\]$' \
    || { echo "the program's run path is not /usr/lib/corvane"; missing=1; }
grep -q '^ExecStart=/usr/libexec/corvane-tunneld --allow-group corvane' "$scripts/unit" || { echo "unit: wrong ExecStart"; missing=1; }
grep -q '^RuntimeDirectory=corvane' "$scripts/unit" || { echo "unit: no runtime directory"; missing=1; }
grep -q '^CapabilityBoundingSet=CAP_NET_ADMIN' "$scripts/unit" || { echo "unit: capabilities not bounded"; missing=1; }
if command -v lintian >/dev/null; then
    if lintian --no-tag-display-limit "$deb" | grep '^E:'; then
        echo "lintian reports errors"
        missing=1
    fi
else
    echo "lintian is not installed: not run"
fi
"$source_dir/tests/packaging/check-install.sh" "$deb" "$source_dir" || missing=1
echo "$(wc -l <<<"$list") entries in $(basename "$deb")"
exit "$missing"
