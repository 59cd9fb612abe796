#!/usr/bin/env bash
# The whole program as a person uses it: the demo's tour on a virtual screen, in network
# namespaces against the service, with the kill while connected. Its screenshots and report stay
# in <build>/program-tour/<run>.
#   tour_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for the network namespaces and the tunnel device"
for tool in Xvfb xdotool ip nft nc dig; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -e /dev/net/tun ] || skip "no /dev/net/tun"
probe=htp$$
ip netns add "$probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "$probe"

. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-tour
env -u DISPLAY "$root/scripts/demo" --tour --kill --no-setup --no-build --build "$build" --out "$out"
code=$?
report=$out/report.md
[ -f "$report" ] || { echo "no report"; exit 1; }
cat "$report"

# What the tour must have seen, beyond the failures it reports itself.
missing=0
for expected in "signed in from the keyboard" "10 received" "TCP: 4 MiB sent" "(the resolver outside the tunnel): blocked" \
                "as before the connection" "a right click opens the tray menu" "after SIGKILL: no DNS block left" \
                "the next start opens the main window" "no route of the killed run left" \
                "logged in again by itself" "ping through the tunnel afterwards: 5 received" \
                "as many as the tour sent" "no process of its namespaces or of its own" \
                "the window showed its connecting page, then its connected page"; do
  grep -qF "$expected" "$report" || { echo "MISSING in the report: $expected"; missing=1; }
done
shots=$(ls "$out/shots" | wc -l)
echo "screenshots: $shots in $out/shots"
[ "$shots" -ge 10 ] || { echo "too few screenshots"; missing=1; }
[ "$code" = 0 ] && [ "$missing" = 0 ]
