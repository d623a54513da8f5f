#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference backend on loopback
# and the app against it. `--offer-update optional|required` goes to the
# backend (the app is then offered a newer build); other arguments go to the app.
# --real-tunnel (as root): the same with a real WireGuard tunnel, in network
# namespaces of its own (see tools/real-tunnel-demo.sh).
# CORVANE_DEMO_BIN_DIR=DIR (for the test that runs these commands): the
# programs already built in DIR; nothing is installed or built.
set -euo pipefail
cd "$(dirname "$0")"

backend_args=()
app_args=()
real_tunnel=false
while (($#)); do
    case "$1" in
    --real-tunnel)
        real_tunnel=true
        shift
        ;;
    --offer-update)
        (($# >= 2)) || { echo "--offer-update needs optional or required" >&2; exit 2; }
        backend_args+=(--offer-update "$2")
        shift 2
        ;;
    --offer-update=*)
        backend_args+=(--offer-update "${1#*=}")
        shift
        ;;
    *)
        app_args+=("$1")
        shift
        ;;
    esac
done
if [[ -z "${CORVANE_DEMO_BIN_DIR:-}" ]]; then
    tools/ensure-deps.sh
    tools/build.sh
fi
bin_dir=${CORVANE_DEMO_BIN_DIR:-build/bin}
if $real_tunnel; then
    exec tools/real-tunnel-demo.sh ${app_args[@]+"${app_args[@]}"}
fi

data_dir=${CORVANE_DATA_DIR:-$PWD/build/demo-data}
mkdir -p "$data_dir"
backend_log=$(mktemp)
# The probe listeners let the app measure latencies to the loopback servers.
"$bin_dir/corvane-backend" --port "${CORVANE_BACKEND_PORT:-0}" --probe-listeners ${backend_args[@]+"${backend_args[@]}"} \
    >"$backend_log" 2>&1 &
backend=$!
trap 'kill "$backend" 2>/dev/null; rm -f "$backend_log"' EXIT

api_url=""
for _ in $(seq 100); do
    api_url=$(sed -n 's/^listening on \(.*\)$/\1/p' "$backend_log" | head -n1)
    [[ -n "$api_url" ]] && break
    kill -0 "$backend" 2>/dev/null || { cat "$backend_log"; echo "the backend did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -n "$api_url" ]] || { cat "$backend_log"; echo "the backend did not start" >&2; exit 1; }
# The account line follows once the backend has checked that it signs in.
for _ in $(seq 100); do
    grep -q -e '^demo account:' -e 'demo hint does not match' "$backend_log" && break
    sleep 0.1
done

echo "Backend: $api_url"
grep '^demo account:' "$backend_log" || true
echo "App data: $data_dir"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found: running the app offscreen (drive it with CORVANE_INSPECTOR_PORT)."
    export QT_QPA_PLATFORM=offscreen
fi
# The backend's own public-IP echo stands in for the real service, so "Real IP" shows an address.
"$bin_dir/corvane" --api-base-url "$api_url" --ip-echo-url "$api_url/ip" --data-dir "$data_dir" ${app_args[@]+"${app_args[@]}"}
