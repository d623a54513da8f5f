#!/usr/bin/env bash
# Installs the package on this machine and uses it as a desktop user would:
# the service started with its unit's command line (there is no systemd
# here), a user who is neither root nor in the corvane group let in by a
# polkit rule, a tunnel with the kill switch, the service killed hard, then
# a purge: nothing of the package or its firewall table may be left.
# Everything the service changes stays in namespaces of this script's own: a
# network namespace, and a mount namespace with its own /run (so the default
# socket is not seen by anyone else) and its own resolver file. polkitd runs
# on a private system bus. Needs root; skipped when the package is installed
# here already.
#   check-install.sh PACKAGE.deb SOURCE_DIR
set -euo pipefail
deb=$1 source_dir=$2

if [[ $EUID -ne 0 ]] || [[ ! -x /usr/lib/polkit-1/polkitd ]] || ! command -v socat >/dev/null \
    || ! command -v wireguard-go >/dev/null; then
    echo "install check skipped: needs root, polkitd, socat and wireguard-go"
    exit 0
fi
if dpkg -s corvane >/dev/null 2>&1; then
    echo "install check skipped: corvane is installed on this machine already"
    exit 0
fi

work=$(mktemp -d)
chmod 0755 "$work"
ns=cvpkg$$
holder= service= polkit= client= group_was_there=
getent group corvane >/dev/null && group_was_there=1
cleanup() {
    set +e
    [[ -n "$client" ]] && kill "$client" 2>/dev/null
    [[ -n "$service" ]] && kill -9 "$service" 2>/dev/null
    [[ -n "$polkit" ]] && kill "$polkit" 2>/dev/null && wait "$polkit" 2>/dev/null
    if dpkg -s corvane >/dev/null 2>&1; then
        inside dpkg --purge corvane >/dev/null
    fi
    [[ -z "$group_was_there" ]] && getent group corvane >/dev/null && delgroup --quiet --system corvane
    [[ -n "$holder" ]] && kill "$holder" 2>/dev/null
    ip netns delete "$ns" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install check: $*" >&2
    [[ -f "$work/service.log" ]] && sed 's/^/  service: /' "$work/service.log" >&2
    exit 1
}
# In our namespaces (nsenter does not fork: a background job's pid is the program's).
enter=() desktop_user=(setpriv --reuid 65534 --regid 65534 --clear-groups --)
inside() { "${enter[@]}" "$@"; }

# A machine of our own to install into: one "physical" link with a route out.
ip netns add "$ns"
ip -n "$ns" link set lo up
ip -n "$ns" link add eth0 type veth peer name eth1
ip -n "$ns" addr add 198.18.0.2/24 dev eth0
ip -n "$ns" link set eth0 up
ip -n "$ns" link set eth1 up
ip -n "$ns" route add default via 198.18.0.1
unshare --mount --propagation private -- sleep infinity </dev/null >/dev/null 2>&1 &
holder=$!
enter=(nsenter --net="/run/netns/$ns" --mount="/proc/$holder/ns/mnt" --)
for _ in $(seq 100); do [[ "$(readlink /proc/$holder/ns/mnt)" != "$(readlink /proc/self/ns/mnt)" ]] && break; sleep 0.02; done
printf 'nameserver 198.18.0.1\n' >"$work/resolv.conf"
inside mount -t tmpfs -o mode=0755 tmpfs /run
inside mount --bind "$work/resolv.conf" /etc/resolv.conf

dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
[[ -f /usr/share/polkit-1/actions/app.corvane.tunneld.policy ]] || fail "the polkit action is not installed"

# The desktop user (nobody: not root, not in the corvane group) as polkit's rule lets in.
mkdir -m 0755 "$work/actions" "$work/rules"
cp /usr/share/polkit-1/actions/app.corvane.tunneld.policy "$work/actions/"
cat >"$work/rules/50-desktop-user.rules" <<'RULES'
polkit.addRule(function(action, subject) {
    if (action.id == "app.corvane.tunneld.manage-tunnels" && subject.user == "nobody")
        return polkit.Result.YES;
});
RULES
chmod 0644 "$work/rules/50-desktop-user.rules"
coproc POLKIT { exec "$source_dir/tests/support/private-polkit.sh" "$work/system_bus_socket" "$work/actions" "$work/rules" 2>"$work/polkit.log"; }
polkit=$POLKIT_PID
read -r -t 20 ready <&"${POLKIT[0]}" || true
[[ "${ready:-}" == ready ]] || fail "polkitd did not come up"

# As the unit starts it: its runtime and state folders, then its command line.
unit=/lib/systemd/system/corvane-tunneld.service
grep -q '^RuntimeDirectory=corvane$' "$unit" && grep -q '^StateDirectory=corvane-tunneld$' "$unit" \
    || fail "the unit's folders changed: update this check"
inside mkdir -m 0755 /run/corvane
mkdir -m 0700 -p /var/lib/corvane-tunneld
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket" "${enter[@]}" "${command[@]}" </dev/null >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 200); do inside test -S /run/corvane/tunneld.sock && break; sleep 0.05; done
inside test -S /run/corvane/tunneld.sock || fail "the service does not listen"
[[ ! -S /run/corvane/tunneld.sock ]] || [[ "$(stat -c %i /run/corvane/tunneld.sock)" != "$(inside stat -c %i /run/corvane/tunneld.sock)" ]] \
    || fail "the service's socket is visible outside its namespace"

# Asks as the desktop user, over a connection that stays open (as the app's
# does) until the next ask; the answer goes to $work/answers.
ask_as_desktop_user() {
    [[ -n "$client" ]] && kill "$client" 2>/dev/null
    : >"$work/answers"
    { echo "$1"; sleep 60; } | "${enter[@]}" "${desktop_user[@]}" socat - UNIX-CONNECT:/run/corvane/tunneld.sock \
        >"$work/answers" &
    client=$!
    for _ in $(seq 200); do grep -q '"ok"' "$work/answers" && break; sleep 0.05; done
    grep -q '"ok":true' "$work/answers"
}
ask_as_desktop_user '{"method":"hello"}' || fail "the desktop user is not answered: $(cat "$work/answers")"

# A tunnel with the kill switch, its connection still open.
private=$(wg genkey)
peer=$(wg genkey | wg pubkey)
start='{"method":"start","tunnel":"package","killSwitch":true,"configuration":{"protocol":"wireguard",'
start+="\"wgPrivateKey\":\"$private\",\"wgPeerPublicKey\":\"$peer\",\"wgEndpoint\":\"198.18.0.1:51820\","
start+='"wgAddress":"10.66.0.2/32","wgAllowedIps":"0.0.0.0/0"}}'
ask_as_desktop_user "$start" || fail "the tunnel did not start: $(cat "$work/answers")"
inside nft list tables | grep -q 'killswitch' || fail "no kill-switch table"

# The service dies without undoing anything; the purge must.
kill -9 "$service"
wait "$service" 2>/dev/null || true
service=
kill "$client" 2>/dev/null || true
client=
inside nft list tables | grep -q 'killswitch' || fail "the kill switch went with the service"
inside dpkg --purge corvane >/dev/null || fail "dpkg --purge failed"

left=
inside nft list tables | grep -q corvane && left+=" its firewall table"
inside ip -o link | grep -q corvane && left+=" its interface"
inside ip rule | grep -qv -e 'lookup local' -e 'lookup main' -e 'lookup default' && left+=" its policy rules"
dpkg -s corvane >/dev/null 2>&1 && left+=" the package"
for path in /usr/libexec/corvane-tunneld /usr/bin/corvane /usr/lib/corvane /var/lib/corvane-tunneld \
    /usr/share/polkit-1/actions/app.corvane.tunneld.policy /lib/systemd/system/corvane-tunneld.service; do
    [[ -e "$path" ]] && left+=" $path"
done
[[ -z "$left" ]] || fail "left after the purge:$left"
[[ "$(cat "$work/resolv.conf")" == "nameserver 198.18.0.1" ]] || fail "the resolver file changed"
echo "installed, used by a desktop user through polkit, purged after a hard kill: nothing left"
