#!/usr/bin/env bash
# The whole program ended the way a log-out or shutdown ends it: connected through its window,
# it gets SIGTERM. Within 2 s traffic to a host takes the computer's own default route again,
# no route on the tunnel device is in use, the DNS block is gone and the servers' recorded
# routes are already removed; the network is then as before the connect (routes, rules,
# addresses, the tunnel adapter's too, and the ruleset); the next start connects again. The files the program made are
# the user's alone. Its log stays in <build>/program-session-end/<run>.
#   session_end_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-session-end
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_SESSION_END_OWN_OBJECTS "$@"
prepare_program_folder
ns=hse$$
start_service_and_screen "${ns:0:10}"

tunnel_routes() { in_client ip -4 route show table all 2>/dev/null | grep 'dev tun0' | grep -v 'proto kernel'; }
. "$root/scripts/network_state.sh"
before=$(network_state)

# --- Signed in and connected ---------------------------------------------------------------
start_program
sign_in || exit 1
connect || exit 1
# The server's route goes in before the tunnel takes the default route: read at once. The DNS
# block, the route record and the login follow it on the program's own time: awaited.
server_route_via 192.0.2.1 c0 || fail "no route around the tunnel for the server"
eventually 10 answers || fail "no answer through the tunnel"
eventually 10 dns_block || fail "no DNS block while connected"

for file in brimsel.cfg brimsel.routes app.log dns.cfg; do
  if [ "$file" != dns.cfg ] && ! eventually 10 file_exists "$out/program/$file"; then
    fail "$file was not made"
  elif [ -e "$out/program/$file" ]; then
    mode=$(stat -c %a "$out/program/$file")
    [ "$mode" = 600 ] || fail "$file has mode $mode, not 600"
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
if ! eventually 10 same_network_state_as "$before"; then
  fail "the network is not as before the connect after SIGTERM"
  diff <(echo "$before") <(network_state) >&2
fi

# --- The next start connects again -----------------------------------------------------------
start_program
if connect; then
  eventually 10 answers || fail "no answer through the tunnel after the next start"
  echo "the next start connects and carries traffic"
  main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
  eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
fi

if [ "$failures" = 0 ]; then echo "session end: all checks passed"; fi
[ "$failures" = 0 ]
