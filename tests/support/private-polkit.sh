#!/usr/bin/env bash
# A system bus of a test's own with a real polkitd on it that reads its
# actions and rules from the given folders: they are bind-mounted over the
# machine's in a mount namespace of polkitd's own, so the machine's polkit
# and its files are never touched.
#   private-polkit.sh SOCKET ACTIONS_DIR RULES_DIR
# Prints "ready" once polkitd answers on the bus at unix:path=SOCKET; runs
# until it is sent SIGTERM, then stops both.
set -euo pipefail

if [[ "${1:-}" == --in-namespace ]]; then
    # Inside the mount namespace: polkitd sees only the given folders.
    empty=$(mktemp -d)
    mount --make-rprivate /
    mount --bind "$2" /usr/share/polkit-1/actions
    mount --bind "$3" /etc/polkit-1/rules.d
    mount --bind "$empty" /usr/share/polkit-1/rules.d
    exec /usr/lib/polkit-1/polkitd --no-debug
fi

socket=$1 actions=$2 rules=$3
config=$(mktemp)
cat >"$config" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONFIG
bus_pid= polkit_pid=
stop() {
    [[ -n "$polkit_pid" ]] && kill "$polkit_pid" 2>/dev/null && wait "$polkit_pid" 2>/dev/null
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    rm -f "$config" "$socket"
}
trap 'stop; exit 0' TERM INT
trap stop EXIT
rm -f "$socket"
dbus-daemon --config-file="$config" --nofork &
bus_pid=$!
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$socket"
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done
chmod 0666 "$socket"
unshare --mount -- "$0" --in-namespace "$actions" "$rules" &
polkit_pid=$!
for _ in $(seq 200); do
    if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; then
        echo ready
        wait "$polkit_pid"
        exit 0
    fi
    sleep 0.05
done
echo "polkitd did not come up" >&2
exit 1
