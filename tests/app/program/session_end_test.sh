#!/usr/bin/env bash
# The whole program ended the way a log-out or shutdown ends it: connected through its window,
# it gets SIGTERM. Within 2 s traffic to a host takes the computer's own default route again,
# no route on the tunnel device is in use, the DNS block is gone and the servers' recorded
# routes are already removed; the next start connects again. The files the program made are
# the user's alone. Its log stays in <build>/program-session-end.
#   session_end_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for the network namespaces and the tunnel device"
for tool in Xvfb xdotool ip nft ping unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -e /dev/net/tun ] || skip "no /dev/net/tun"
probe=hse$$
ip netns add "$probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "$probe"

# Named objects of its own, the single-instance mutex among them: a Harlune running elsewhere on
# this computer must not turn this one into a second instance.
if [ -z "${HARLUNE_SESSION_END_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_SESSION_END_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "$@"
fi

program=$build/app/harlune
service=$build/servicepeer/harlune-tunnel-service
for f in "$program" "$build/app/loom-sys-resource.dll" "$service"; do
  [ -e "$f" ] || { echo "$f was not built"; exit 1; }
done
out=$build/program-session-end
rm -rf "$out"
mkdir -p "$out/program"
cp "$program" "$build/app/loom-sys-resource.dll" "$out/program/"

ns=hse$$
ns=${ns:0:10}
pids=()
xvfb_pid=
program_pid=
cleanup() {
  local code=$?
  trap - EXIT
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  "$root/scripts/app_netns" down "$ns" >/dev/null 2>&1 || true
  exit "$code"
}
trap cleanup EXIT

"$root/scripts/app_netns" up "$ns" || { echo "the namespaces could not be made"; exit 1; }
HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
  "$root/scripts/app_netns" service "$ns" "$service" "$out/service.ready" >"$out/service.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [ -e "$out/service.ready" ] && break; sleep 0.05; done
[ -e "$out/service.ready" ] || { echo "the service did not start"; cat "$out/service.log"; exit 1; }

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$out" || exit 1

failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
in_client() { ip netns exec "$ns-c" "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# How many cluster lists the program's log tells of; whether more than the count given.
cluster_lists() {
  local n
  n=$(grep -cF "Total clusters loaded" "$out/harlune.log" 2>/dev/null)
  echo "${n:-0}"
}
more_cluster_lists_than() { [ "$(cluster_lists)" -gt "$1" ]; }

start_program() {
  lists_before_start=$(cluster_lists)
  ip netns exec "$ns-c" env DISPLAY="$screen" "$out/program/harlune" >>"$out/harlune.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# Connects through the main window and waits until the tunnel carries the default route.
connect() {
  local main
  main=$(window_of_size 370 600) || { fail "no main window"; return 1; }
  # The cluster list arrives after the window opens.
  eventually 30 more_cluster_lists_than "$lists_before_start" || { fail "no cluster list arrived"; return 1; }
  click_at "$main" "${main_connect[@]}"
  for _ in $(seq 150); do
    in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0' && return 0
    sleep 0.2
  done
  fail "the tunnel did not take the default route"
  return 1
}

# A listing can come back empty when it races a change of the ruleset elsewhere on the machine
# (an interrupted dump): ask again before concluding.
dns_block() {
  for _ in 1 2 3 4 5; do
    in_client nft list ruleset 2>/dev/null | grep -q 'dport 53' && return 0
    sleep 0.2
  done
  return 1
}
tunnel_routes() { in_client ip -4 route show table all 2>/dev/null | grep 'dev tun0' | grep -v 'proto kernel'; }

# --- Signed in and connected ---------------------------------------------------------------
start_program
login=$(window_of_size 420 620) || { fail "no login window"; exit 1; }
click_at "$login" "${login_email[@]}"
x type --delay 20 "ada@brimsel.test"
click_at "$login" "${login_password[@]}"
x type --delay 20 "Correct-Horse-7"
click_at "$login" "${login_button[@]}"
connect || exit 1
in_client ping -c 2 -W 2 203.0.113.5 >/dev/null || fail "no answer through the tunnel"
dns_block || fail "no DNS block while connected"
in_client ip -4 route show | grep -q '198.51.100.10 via 192.0.2.1' || fail "no route around the tunnel for the server"

for file in brimsel.cfg brimsel.routes app.log dns.cfg; do
  if [ -e "$out/program/$file" ]; then
    mode=$(stat -c %a "$out/program/$file")
    [ "$mode" = 600 ] || fail "$file has mode $mode, not 600"
  else
    [ "$file" = dns.cfg ] || fail "$file was not made"
  fi
done

# --- SIGTERM, as a log-out or shutdown sends it -----------------------------------------------
# The time is the program's, not this script's: each look at the route is stamped when it
# starts, so a look that still finds the tunnel bounds the program's time from below, and the
# first that finds the default route from above. Only a look begun after 2 s that still found
# the tunnel fails the bound. Reaching the host is then checked without a clock.
killed_at=$(now_ms)
kill -TERM "$program_pid"
tunnel_seen_ms=0
back_ms=
while :; do
  look_ms=$(($(now_ms) - killed_at))
  if ip -n "$ns-c" route get 203.0.113.5 2>/dev/null | grep -q 'dev c0'; then
    back_ms=$look_ms
    break
  fi
  tunnel_seen_ms=$look_ms
  [ "$look_ms" -lt 30000 ] || break
  sleep 0.02
done
if [ -z "$back_ms" ]; then
  fail "the default route is not back 30 s after SIGTERM"
elif [ "$tunnel_seen_ms" -gt 2000 ]; then
  fail "the tunnel still held the route $tunnel_seen_ms ms after SIGTERM"
else
  echo "after SIGTERM: the default route is back after $tunnel_seen_ms to $back_ms ms"
fi
in_client ping -c 1 -W 2 203.0.113.5 >/dev/null 2>&1 ||
  fail "the host is not reached through the default route after SIGTERM"
wait "$program_pid"
status=$?
echo "the program ended with status $status"
[ "$status" = 143 ] || fail "the program did not end by SIGTERM (status $status)"
left=$(tunnel_routes)
[ -z "$left" ] || fail "routes on the tunnel device after SIGTERM: $left"
if dns_block; then fail "a DNS block is left after SIGTERM"; fi
if in_client ip -4 route show | grep -q '198.51.100'; then fail "the servers' routes are left after SIGTERM"; fi
[ ! -s "$out/program/brimsel.routes" ] || fail "the route record is left after SIGTERM"

# --- The next start connects again -----------------------------------------------------------
start_program
if connect; then
  in_client ping -c 2 -W 2 203.0.113.5 >/dev/null || fail "no answer through the tunnel after the next start"
  echo "the next start connects and carries traffic"
  main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its window closed"
fi

if [ "$failures" = 0 ]; then echo "session end: all checks passed"; fi
[ "$failures" = 0 ]
