#!/usr/bin/env bash
# Round-trip time through the program's tunnel (with the headless client: the window plays no
# part in a round trip) beside userspace WireGuard (wireguard-go) and the bare veth link, over
# the same namespaces, in one run: COUNT pings 5 ms apart each way, with each tunnel's added
# round trip (its average minus the bare link's) and its jitter (ping's mdev).
#
#   bench/app_tunnel/ping.sh [BUILD_DIR] [--count N]
#
# Needs root, wireguard-go and wg (wireguard-tools), and harlune-tunnel-service and
# harlune-headless built in BUILD_DIR (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
count=1000
while [ $# -gt 0 ]; do
  case $1 in
    --count) count=$2; shift 2 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
for tool in wireguard-go wg ip ping; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
[ -x "$build/servicepeer/harlune-tunnel-service" ] && [ -x "$build/tests/app/harlune-headless" ] ||
  { echo "$0: build harlune-tunnel-service and harlune-headless in $build first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "$0: needs root (network namespaces)" >&2; exit 2; }

. "$here/tunnels.sh"

# "avg mdev" in ms of COUNT pings to ADDRESS, 5 ms apart (the shortest interval ping allows root).
round_trip() {
  $in_c ping -q -n -c "$count" -i 0.005 -W 1 "$1" |
    awk -F'[/ ]+' '/^rtt|^round-trip/ { for (i = 1; i <= NF; i++) if ($i == "=") { print $(i + 2), $(i + 4); exit } }'
}

bare=$(round_trip 192.0.2.1)
wireguard_up
wireguard=$(round_trip "$target")
wireguard_down
headless_up
ours=$(round_trip "$target")
headless_down

report() {
  echo "$2" | awk -v label="$1" -v bare="$bare" '{ split(bare, b, " ");
    printf "%-14s avg %.3f ms, mdev %.3f ms, added round trip %.3f ms\n", label, $1, $2, $1 - b[1] }'
}
echo "$count pings, 5 ms apart"
echo "$bare" | awk '{ printf "%-14s avg %.3f ms, mdev %.3f ms\n", "bare link", $1, $2 }'
report "wireguard-go" "$wireguard"
report "ours" "$ours"
echo "$ours $wireguard" | awk '{ printf "ours against wireguard-go: added round trip %s, jitter %s\n",
  ($1 <= $3 ? "at or below" : "above"), ($2 <= $4 * 1.1 ? "at its level" : "above its level") }'
echo "goal: our added round trip at or below wireguard-go's, our mdev at its level"
