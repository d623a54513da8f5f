#!/usr/bin/env bash
# The demo with a real WireGuard tunnel, all on this machine and none of it in
# the machine's own network namespace: a "server" namespace runs a WireGuard
# peer (wireguard-go + wg), a "client" namespace runs corvane-tunneld, the
# reference backend (which hands out that peer) and the app. A veth pair joins
# the two. Everything is removed on exit. Needs root and /dev/net/tun.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $EUID -ne 0 ]]; then echo "--real-tunnel needs root (network namespaces, a TUN device)" >&2; exit 1; fi
[[ -e /dev/net/tun ]] || { echo "no /dev/net/tun" >&2; exit 1; }

# CORVANE_DEMO_TAG (a test's): names of its own, beside a demo that runs.
tag=${CORVANE_DEMO_TAG:-}
client=corvane-demo$tag-client
server=corvane-demo$tag-server
server_if=cvdemo$tag-s
bin_dir=${CORVANE_DEMO_BIN_DIR:-build/bin}
server_veth=198.18.0.1
client_veth=198.18.0.2
port=51820
work=$(mktemp -d /tmp/corvane-real-demo.XXXXXX)
chmod 711 "$work"
socket=$work/tunneld.sock
data_dir=${CORVANE_DATA_DIR:-$PWD/build/demo-data-real}
pids=()

cleanup() {
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    for ns in "$server" "$client"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
        ip netns delete "$ns" 2>/dev/null
    done
    rm -f "/var/run/wireguard/$server_if.sock"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
for ns in "$server" "$client"; do ip netns delete "$ns" 2>/dev/null || true; done

ip netns add "$client"
ip netns add "$server"
ip -n "$client" link add cvdemo-a type veth peer name cvdemo-b netns "$server"
ip -n "$client" link set lo up
ip -n "$server" link set lo up
ip -n "$client" address add "$client_veth/24" dev cvdemo-a
ip -n "$server" address add "$server_veth/24" dev cvdemo-b
ip -n "$client" link set cvdemo-a up
ip -n "$server" link set cvdemo-b up
ip -n "$client" route add default via "$server_veth"

# The server peer.
umask 077
wg genkey > "$work/server.key"
server_public=$(wg pubkey < "$work/server.key")
ip netns exec "$server" wireguard-go "$server_if"
ip netns exec "$server" wg set "$server_if" private-key "$work/server.key" listen-port "$port"
ip -n "$server" address add 10.66.0.1/16 dev "$server_if"
ip -n "$server" link set "$server_if" up
umask 022

# The privileged tunnel service, in the client namespace.
# Its DNS changes go to a resolver file of the demo's own, never the machine's.
ip netns exec "$client" "$bin_dir/corvane-tunneld" --socket "$socket" --state-dir "$work/state" \
    --interface-prefix cvdemo --dns file --resolver-file "$work/resolv.conf" >"$work/tunneld.log" 2>&1 &
pids+=($!)

# The backend hands out the peer and names each client key it issues; the
# peer is told about each one.
ip netns exec "$client" "$bin_dir/corvane-backend" --port 0 --probe-listeners \
    --wg-peer-public-key "$server_public" --wg-peer-endpoint "$server_veth:$port" >"$work/backend.log" 2>&1 &
pids+=($!)
tail -n +1 -F "$work/backend.log" 2>/dev/null | while read -r first second key address; do
    if [[ "$first $second" == "wg client:" ]]; then
        ip netns exec "$server" wg set "$server_if" peer "$key" allowed-ips "$address" \
            && echo "WireGuard peer: allowed $address"
    fi
done &
pids+=($!)

api_url=""
for _ in $(seq 100); do
    api_url=$(sed -n 's/^listening on \(.*\)$/\1/p' "$work/backend.log" | head -n1)
    [[ -n "$api_url" ]] && break
    sleep 0.1
done
[[ -n "$api_url" ]] || { cat "$work/backend.log"; echo "the backend did not start" >&2; exit 1; }
for _ in $(seq 100); do [[ -S "$socket" ]] && grep -q '^demo account:' "$work/backend.log" && break; sleep 0.1; done

echo "Backend: $api_url (in namespace $client)"
grep '^demo account:' "$work/backend.log" || true
echo "Tunnel service: $socket (log: $work/tunneld.log)"
echo "Once connected, try: ip netns exec $client ping 10.66.0.1"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found: running the app offscreen (drive it with CORVANE_INSPECTOR_PORT)."
    export QT_QPA_PLATFORM=offscreen
fi
mkdir -p "$data_dir"
ip netns exec "$client" env CORVANE_TUNNEL_SERVICE_SOCKET="$socket" \
    "$bin_dir/corvane" --api-base-url "$api_url" --data-dir "$data_dir" "$@"
