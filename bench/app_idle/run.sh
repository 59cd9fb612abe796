#!/usr/bin/env bash
# What a shown window costs while nothing happens, as a person leaves it open: Harlune connected
# through its window on a virtual screen, against the service in its namespace (needs root).
#   - the connected page, still;
#   - the connecting page while the network is away, its spinner turning;
# each the CPU of the program and of the X server together over SECONDS (default 10), in percent
# of one core, and the connecting page's cost beside the connected page's. Goal: the connecting
# page at most 3% of a core. The pictures of the spinner stay in the folder it names. The program
# runs as a person runs it, with the user's own named objects: no other Harlune may run beside it.
#   bench/app_idle/run.sh [--build DIR] [--seconds N]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
seconds=10
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift ;;
    --seconds) seconds=$2; shift ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root (network namespaces)" >&2; exit 1; }
if [ -e "$build/CMakeCache.txt" ]; then
  nice -n 5 cmake --build "$build" -j3 --target harlune harlune-tunnel-service | tail -n 1
fi

out=$(mktemp -d /tmp/harlune-idle-XXXXXX)
. "$root/tests/app/program/connected_program.sh"
require_namespaces Xvfb xdotool ip
prepare_program_folder
ns=hid$$
start_service_and_screen "${ns:0:10}"

hz=$(getconf CLK_TCK)
# Percent of one core the program and the X server used together over the seconds given.
shown_cost() {
  local before after
  before=$(($(cpu_ticks_of "$program_pid") + $(cpu_ticks_of "$xvfb_pid")))
  sleep "$1"
  after=$(($(cpu_ticks_of "$program_pid") + $(cpu_ticks_of "$xvfb_pid")))
  awk -v t=$((after - before)) -v hz="$hz" -v s="$1" 'BEGIN { printf "%.1f", t * 100 / (hz * s) }'
}

start_program
sign_in || exit 1
connect_and_picture || exit 1
connected=$(shown_cost "$seconds")

away_before=$(away_lines)
in_client ip link set c0 down
eventually 10 more_away_lines_than "$away_before" || { echo "the window did not tell of the network away"; exit 1; }
eventually 10 animating || { echo "the connecting page does not animate"; exit 1; }
connecting=$(shown_cost "$seconds")
for n in 1 2 3; do picture_of "$main" "$out/spinner-$n.png"; sleep 0.1; done

printf '%-44s %8s\n' "shown page (program and X server)" "% core"
printf '%-44s %8s\n' "connected" "$connected"
printf '%-44s %8s\n' "connecting, the network away" "$connecting"
awk -v a="$connecting" -v b="$connected" 'BEGIN {
  printf "%-44s %8s\n", "connecting / connected", (b > 0 ? sprintf("%.1f", a / b) : "-")
  if (a > 3) printf "connecting page: %.1f%% of a core, goal 3%%: below goal\n", a
}'
echo "pictures of the spinner: $out"
